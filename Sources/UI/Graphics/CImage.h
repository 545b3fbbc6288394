#pragma once
// kor::CImage: one picture of an image set or one glyph of a font, a list of image
// layers drawn one over the other in list order, each tinted through its own
// colour slot. The image owns its layers.
//
// Stream form: u32 layer count, then the layers.
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CImageLayer.h"

namespace kor {

class CImageScaler;

class CImage : public CCheckedObject {
public:
    // What a stream may declare (each layer takes at least 12 bytes).
    static constexpr int kMaxLayers = 64;

    CImage() = default;
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Destroys every layer; the list's storage stays.
    void reset();
    // Replaces the layers with those of one record. A failed layer ends the read
    // and stays in the list (without drawing data), with the layers before it.
    unsigned long readFromStream(CInputStream* stream);
    unsigned long writeToStream(COutputStream* stream) const;
    // Loads the picture file through the loader registered for its extension
    // (CImageLoader::Loaders, empty in the product), codes it at the stored scales
    // and appends it as a new layer. On failure the list is unchanged.
    unsigned long addLayer(CImageScaler* scaler, double sourceScale, const CString& fileName, int colorIndex,
                           bool isColor, int offsetX, int offsetY, int extraWidth, int extraHeight);

    int getLayerCount() const { return layers.getCount(); }
    CImageLayer* getLayer(int index) const { return layers[index]; }

    CArray<CImageLayer*, 8 * static_cast<int>(sizeof(void*))> layers;
};

} // namespace kor
