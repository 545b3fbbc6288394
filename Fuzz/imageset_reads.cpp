// Coverage-guided fuzzing of the image-set reader: the input is an image-set
// stream, read through a memory reader (blocks copied) and as an embedded resource
// (blocks shared with the resource's bytes). Every layer that was accepted is
// walked to the end of every row, both reads must agree, and every layer is drawn
// into a 64 x 64 bitmap at a position, clip and opacity taken from the input's
// last bytes (which the reader never reaches in a well-formed set).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CImageSet.h"
#include "UI/Graphics/CLinearBitmap.h"

using namespace kor;

namespace {

unsigned walkSet(const CImageSet& set) {
    unsigned sum = 0;
    for (int n = 0; n < set.getImageCount(); ++n)
        if (const CImage* image = set.getImage(n))
            for (int k = 0; k < image->getLayerCount(); ++k) {
                sum += kortest::walkLayer(*image->getLayer(k));
                sum += static_cast<unsigned>(image->getLayer(k)->getPixelIntensity());
            }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 24))
        return 0;
    CImageSet copied;
    CMemoryReader reader(data, static_cast<int>(size));
    const unsigned long copiedErr = copied.loadSetFromStream(&reader);
    CErrorCodeInfo::release(copiedErr);

    std::vector<uint8_t> block(4 + size);
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<uint8_t>(size >> (8 * i));
    if (size > 0)
        std::memcpy(block.data() + 4, data, size);
    const CResourceReader::CResourceEntry table[] = {{block.data(), "fuzz.is"}, {nullptr, nullptr}};
    CResourceReader::registerResources(table);
    CImageSet shared;
    const unsigned long sharedErr = shared.loadSet("fuzz.is");
    CErrorCodeInfo::release(sharedErr);

    if ((copiedErr == 0) != (sharedErr == 0) || copied.getImageCount() != shared.getImageCount())
        std::abort();
    if (walkSet(copied) != walkSet(shared))
        std::abort();
    for (const auto& range : copied.getRanges())
        shared.getRangeStartIndex(range.key);

    uint8_t tail[7] = {};
    for (size_t i = 0; i < 7 && i < size; ++i)
        tail[i] = data[size - 1 - i];
    const int x = static_cast<int8_t>(tail[0]), y = static_cast<int8_t>(tail[1]);
    const CRectangleInt clip{static_cast<int8_t>(tail[2]), static_cast<int8_t>(tail[3]), tail[4] % 90, tail[5] % 90};
    CColor color;
    color.assign(200, 120, 40, 0.5, tail[6] / 200.0, 0.0);
    CLinearBitmap bitmap;
    bitmap.resize(64, 64);
    for (int n = 0; n < shared.getImageCount(); ++n)
        if (const CImage* image = shared.getImage(n))
            for (int k = 0; k < image->getLayerCount(); ++k)
                bitmap.drawImageLayer(image->getLayer(k), x, y, clip, &color, (tail[6] & 15) / 10.0);
    return 0;
}
