// Images: the layer list's stream form, its growth, a cut layer, and adding a
// layer from a picture file through the loader registry.
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageLoader.h"
#include "UI/Graphics/CImageScaler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ErrorChain.h"
#include "Support/GraphicsFixtures.h"
#include "Support/TestStreams.h"

namespace {

using namespace kor;
using kortest::takeChain;
using Bytes = std::vector<uint8_t>;

// Builds an image with the given number of layers through kortest::buildImage, writes it and
// returns only the bytes. The image is deleted here, so callers hold nothing but the copy. The
// stream tests below read these bytes back.
Bytes imageBytes(int layers) {
    CImage* image = kortest::buildImage(layers, 6, 5, 1);
    kortest::CollectingOutput out;
    EXPECT_EQ(image->writeToStream(&out), 0u);
    delete image;
    return out.bytes;
}

// The stream starts with a four-byte layer count. At count zero nothing follows it, and writing a
// layerless image gives the same four bytes back.
TEST(Image, AnEmptyImageReadsAndWritesFourZeros) {
    const Bytes zero = {0, 0, 0, 0};
    CMemoryReader reader(zero.data(), 4);
    CImage image;
    ASSERT_EQ(image.readFromStream(&reader), 0u);
    EXPECT_EQ(image.getLayerCount(), 0);
    kortest::CollectingOutput out;
    ASSERT_EQ(image.writeToStream(&out), 0u);
    EXPECT_EQ(out.bytes, zero);
}

// Each tuple is (layers, expected capacity, inline or not). The capacities follow the
// twice-plus-one rule from 1: 1 → 3 → 7 → 15. Capacity 7 still fits the inline buffer; 8 layers
// force 15, which does not.
TEST(Image, TheListGrowsToTwiceItsCapacityPlusOne) {
    for (const auto& [layers, capacity, inlineRoom] :
         std::vector<std::tuple<int, int, bool>>{{1, 1, true}, {2, 3, true}, {3, 3, true}, {7, 7, true}, {8, 15, false}}) {
        const Bytes stream = imageBytes(layers);
        CMemoryReader reader(stream.data(), static_cast<int>(stream.size()));
        CImage image;
        // takeChain turns the returned error chain into its lines, so an empty vector means the
        // read reported no error.
        ASSERT_EQ(takeChain(image.readFromStream(&reader)), std::vector<std::string>{});
        EXPECT_EQ(image.getLayerCount(), layers);
        EXPECT_EQ(image.layers.getCapacity(), capacity) << layers;
        EXPECT_EQ(image.layers.getBuffer().isInline(), inlineRoom) << layers;
        // The test expects layer k to carry colour index k, so the read must keep the written
        // layer order.
        for (int k = 0; k < layers; ++k)
            EXPECT_EQ(image.getLayer(k)->colorIndex, k);
    }
}

TEST(Image, ACutThirdLayerKeepsThreeLayersTheThirdEmpty) {
    const Bytes whole = imageBytes(4);
    // Find where the third layer starts by writing two.
    const size_t third = imageBytes(2).size();
    // The cut keeps the count, the first two layers and 20 bytes of the third, so the reader runs
    // dry inside the layer at index 2, the one the message names.
    const Bytes cut(whole.begin(), whole.begin() + third + 20);
    CMemoryReader reader(cut.data(), static_cast<int>(cut.size()));
    CImage image;
    const std::vector<std::string> lines = takeChain(image.readFromStream(&reader));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Unable to read layer 2."), lines.end());
    // The failed layer stays in the list but empty, with coded width and block size 0, while the
    // fourth layer is never added. The second layer read before the failure keeps its data.
    ASSERT_EQ(image.getLayerCount(), 3);
    EXPECT_GT(image.getLayer(1)->codedWidth, 0);
    EXPECT_EQ(image.getLayer(2)->codedWidth, 0);
    EXPECT_EQ(image.getLayer(2)->getBlockSize(), 0);
}

TEST(Image, ReadThenWrittenKeepsTheCountWithoutPictures) {
    const Bytes stream = imageBytes(3);
    CMemoryReader reader(stream.data(), static_cast<int>(stream.size()));
    CImage image;
    ASSERT_EQ(image.readFromStream(&reader), 0u);
    kortest::CollectingOutput out;
    ASSERT_EQ(image.writeToStream(&out), 0u);
    // Three layers come back at 12 bytes each after the 4-byte count, 4 + 36 = 40 bytes. The count
    // survives, but none of the picture data imageBytes wrote does.
    ASSERT_EQ(out.bytes.size(), 4u + 3 * 12);
    EXPECT_EQ(out.bytes[0], 3);
    EXPECT_EQ(out.bytes[4 + 12 + 8], 0); // the second layer's scale count
}

// The stream is padded so 65 layers of 12 bytes would fit. The expected message and the zero layer
// count show the limit is checked before any layer is made.
TEST(Image, TooManyLayersAreRefusedBeforeAnythingIsMade) {
    Bytes stream = {65, 0, 0, 0};
    stream.resize(4 + 65 * 12);
    CMemoryReader reader(stream.data(), static_cast<int>(stream.size()));
    CImage image;
    EXPECT_EQ(kortest::takeFirstErrorLine(image.readFromStream(&reader)), "Invalid layer count 65 (at most 64).");
    EXPECT_EQ(image.getLayerCount(), 0);
}

// A loader for ".test" files: a 20 x 10 disc picture at 32 bits, offset (1, 2).
unsigned long testLoader(const CString& name, CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& data, int& width,
                         int& height, int& bits, int& x, int& y) {
    const Bytes picture = kortest::discPicture(20, 10, 5);
    // The buffer is sized to the picture before std::copy writes through getData(), since the copy
    // itself does not grow it.
    data.realloc(static_cast<int>(picture.size()));
    std::copy(picture.begin(), picture.end(), data.getData());
    width = 20;
    height = 10;
    bits = 32;
    x = 1;
    y = 2;
    return 0;
}

// Reports success without setting any size, bit depth or data. The test below expects a file with
// this extension to be refused as an unsupported format, like one with no loader at all.
unsigned long emptyLoader(const CString&, CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>&, int&, int&, int&,
                          int&, int&) {
    return 0;
}

TEST(Image, AddLayerNeedsAnExtensionAndALoader) {
    CImageScaler scaler;
    CImage image;
    // One layer is added first, so the count check shows a refused file neither adds nor removes a
    // layer.
    image.layers.add(new CImageLayer);
    for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
             {"picture", "No extension in file 'picture'."},
             {"", "No extension in file ''."},
             {"picture.png", "Unsupported format in file 'picture.png'."},
             {"picture.", "Unsupported format in file 'picture.'."},
             {"picture.empty", "Unsupported format in file 'picture.empty'."}}) {
        // The "empty" loader is registered before each case and removed after the loop, leaving
        // the shared registry as other tests expect it.
        CImageLoader::Loaders.insertNode(CString("empty"))->value = &emptyLoader;
        EXPECT_EQ(kortest::takeFirstErrorLine(image.addLayer(&scaler, 2.5, name.c_str(), 1, false, 0, 0, 0, 0)), message);
        EXPECT_EQ(image.getLayerCount(), 1) << name;
    }
    CImageLoader::Loaders.remove(CString("empty"));
}

TEST(Image, AddLayerCodesTheLoadedPictureAtTheStoredScales) {
    // Registered only around the addLayer call and removed straight after, so the global registry
    // holds "test" no longer than needed.
    CImageLoader::Loaders.insertNode(CString("test"))->value = &testLoader;
    CImageScaler scaler;
    CImage image;
    ASSERT_EQ(takeChain(image.addLayer(&scaler, 1.25, "disc.test", 2, true, 3, 4, 0, 0)), std::vector<std::string>{});
    CImageLoader::Loaders.remove(CString("test"));
    ASSERT_EQ(image.getLayerCount(), 1);
    const CImageLayer* layer = image.getLayer(0);
    EXPECT_EQ(layer->colorIndex, 2);
    EXPECT_EQ(layer->bytesPerPixel, 4);
    // The layer's own coded width stays 0. The coded pictures live in scaledData, with three scale
    // entries expected.
    EXPECT_EQ(layer->codedWidth, 0);
    ASSERT_EQ(layer->scaledData.getCount(), 3);
    const auto& full = layer->scaledData.findNode(1.25)->value;
    EXPECT_EQ(full.codedWidth, 20);
    // The expected left 4 and top 6 equal the loader's offset (1, 2) plus the call's arguments 3
    // and 4.
    EXPECT_EQ(full.left, 4);
    EXPECT_EQ(full.top, 6);
}

} // namespace
