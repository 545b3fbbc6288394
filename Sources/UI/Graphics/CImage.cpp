/*
 * Owns an image's layers and reads and writes them as a count followed by each layer. It also adds
 * a layer compiled from a picture file. addLayer picks a loader by the file's extension, checks
 * that the loader delivered enough pixel bytes for the sizes it reported, and passes the pixels to
 * CImageLayer::compile; only a layer that compiled is kept.
 */
#include "UI/Graphics/CImage.h"

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CImageLoader.h"
#include "UI/Graphics/DataSetLimits.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CImage")

namespace {

// Colour index, bytes per pixel and scale count.
constexpr int kMinLayerBytes = 12;

} // namespace

CImage::~CImage() { reset(); }

// Every layer pointer is owned, so each is deleted before the list is emptied.
void CImage::reset() {
    for (int i = 0; i < layers.getCount(); ++i)
        delete layers[i];
    layers.setItemCount(0);
}

unsigned long CImage::readFromStream(CInputStream* stream) {
    // The old layers are freed first, so a read never mixes old and new layers.
    reset();
    int count = 0;
    if (unsigned long err = stream->readInt32(count))
        return thisSource.passOn(err);
    // Checked before any layer is made, against 12 bytes per layer and at most kMaxLayers.
    if (!countFits(stream, count, kMinLayerBytes, kMaxLayers))
        return thisSource.raise("@korstr_CImage_readFromStream_LayerCount Invalid layer count %1 (at most %2).",
                                itos(count), itos(kMaxLayers));
    for (int i = 0; i < count; ++i) {
        CImageLayer* layer = new CImageLayer;
        // The layer joins the list before it is read, so a layer that fails to read still belongs
        // to the image and is freed by reset.
        layers.add(layer);
        if (unsigned long err = layer->readFromStream(stream))
            return thisSource.passOn(err, "@korstr_CImage_readFromStream_Layer Unable to read layer %1.", itos(i));
    }
    return 0;
}

unsigned long CImage::writeToStream(COutputStream* stream) const {
    if (unsigned long err = stream->writeInt32(layers.getCount()))
        return thisSource.passOn(err);
    for (int i = 0; i < layers.getCount(); ++i)
        if (unsigned long err = layers[i]->writeToStream(stream))
            return thisSource.passOn(err);
    return 0;
}

unsigned long CImage::addLayer(CImageScaler* scaler, double sourceScale, const CString& fileName, int colorIndex,
                               bool isColor, int offsetX, int offsetY, int extraWidth, int extraHeight) {
    int dot = -1;
    // The search runs from the end, so the extension follows the last dot: "a.b.png" gives "png".
    for (int i = fileName.length() - 1; i >= 0; --i)
        if (fileName.charAt(i) == '.') {
            dot = i;
            break;
        }
    if (dot < 0)
        return thisSource.raise("@korstr_CImage_addLayer_NoExtension No extension in file '%1'.", fileName);
    const CString extension = fileName.substr(dot + 1, fileName.length() - dot - 1);
    const auto* loader = CImageLoader::Loaders.findNode(extension);
    if (loader == nullptr || loader->value == nullptr)
        return thisSource.raise("@korstr_CImage_addLayer_UnsupporedFormat Unsupported format in file '%1'.", fileName);

    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> pixels;
    int pictureWidth = 0, pictureHeight = 0, bits = 0, x = 0, y = 0;
    if (unsigned long err = loader->value(fileName, pixels, pictureWidth, pictureHeight, bits, x, y))
        return thisSource.passOn(err);
    // A loader that delivers fewer bytes than its sizes claim delivered no picture.
    const long long needed = static_cast<long long>(pictureWidth) * pictureHeight * (bits / 8);
    // Example: 10 × 10 pixels at 32 bits need 400 bytes. Bits below 8 and a size that is not
    // positive are refused too.
    if (pixels.getCapacity() == 0 || pictureWidth <= 0 || pictureHeight <= 0 || bits < 8 ||
        needed > pixels.getCapacity())
        return thisSource.raise("@korstr_CImage_addLayer_UnsupporedFormat Unsupported format in file '%1'.", fileName);

    CImageLayer* layer = new CImageLayer;
    // The loader's own x and y are added to the caller's offsets. A colour layer is compiled with
    // 4 as the last argument and any other layer with 2.
    if (!layer->compile(scaler, sourceScale, colorIndex, pixels.getData(), pictureWidth, pictureHeight, bits,
                        offsetX + x, offsetY + y, extraWidth, extraHeight, 0.0, isColor ? 4 : 2)) {
        // A layer that fails to compile is deleted and never joins the list.
        delete layer;
        return thisSource.raise("@korstr_CImage_addLayer_UnsupporedFormat Unsupported format in file '%1'.", fileName);
    }
    layers.add(layer);
    return 0;
}

} // namespace kor
