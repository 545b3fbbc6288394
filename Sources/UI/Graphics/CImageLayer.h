#pragma once
// kor::CImageLayer: one plane of a user-interface picture, in a row-run coding that
// the bitmap drawer walks directly, with the index of the view colour slot that
// tints it, its frame (width, height), the offset of its coded rectangle within
// the frame (left, top) and, for a font glyph, the advance.
//
// Coded block (little-endian): u16 row count R (= codedHeight), R u32 row offsets
// (0: the row is transparent), then the runs of the rows. A run is a header of one
// byte (count ≤ 31: class in bits 0-1, bit 2 clear, count in bits 3-7) or two
// (bit 2 set, count in bits 3-15, at most 8191) and its payload: class 0
// transparent (none), 1 translucent (bytesPerPixel bytes a pixel, alpha last), 2
// opaque (bytesPerPixel − 1 bytes a pixel). Pixels by bytesPerPixel: 1 a coverage
// mask, 2 intensity (a shade index of the tint), 4 blue, green, red untinted.
//
// Stream form: int32 colour index, int32 bytes per pixel, int32 scale count N, N f64
// scales, then per scale int32 width, height, f64 advance, int32 left, top, coded
// width, coded height, u32 block size and the block. Reading keeps the scale
// nearest to the user-interface scale, and checks that entry's block once, so that
// drawing walks it unchecked.
#include <cstdint>

#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace kor {

class CImageScaler;

class CImageLayer : public CCheckedObject {
public:
    using CByteBuffer = CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>;

    // The scales the scaler variant of compile stores.
    static constexpr double kStoredScales[3] = {0.8, 1.0, 1.25};
    // Limits of a stored layer.
    static constexpr int kMaxScales = 16;
    static constexpr int kMaxSize = 65535;
    static constexpr int kMaxOffset = 65535;
    static constexpr int kMaxRunPixels = 8191;

    // One picture at one scale, as compile makes it for writing.
    struct CScaledData {
        CByteBuffer data;
        int32_t width = 0;
        int32_t height = 0;
        double advance = 0.0;
        int32_t left = 0;
        int32_t top = 0;
        int32_t codedWidth = 0;
        int32_t codedHeight = 0;
    };

    CImageLayer() = default;
    ~CImageLayer();
    CImageLayer(const CImageLayer&) = delete;
    CImageLayer& operator=(const CImageLayer&) = delete;

    // Codes a raw picture (height rows of width pixels of bitsPerPixel / 8 bytes:
    // bytes 0-2 the colour, byte 3 the alpha at 32 bits, else opaque) into the
    // drawing data, or into scaledData under scale. The frame is the picture plus
    // extraWidth × extraHeight; the advance is rounded to whole pixels. Refuses
    // (false, the layer untouched) bytes per pixel other than 1, 2, 4, a depth other
    // than 8, 16, 24, 32 bits (at least 24 for 4 bytes per pixel), negative sizes,
    // no pixels, a height above 65,535 or a frame beyond the stored limits.
    bool compile(double scale, int colorIndex, const void* pixels, int width, int height, int bitsPerPixel,
                 int left, int top, int extraWidth, int extraHeight, double advance, int bytesPerPixel,
                 bool toScaledData);
    // Reduces a picture drawn at sourceScale (at least 1.25) to each stored scale
    // with the scaler and codes each into scaledData. Refuses as the other form does.
    bool compile(CImageScaler* scaler, double sourceScale, int colorIndex, const void* pixels, int width,
                 int height, int bitsPerPixel, int left, int top, int extraWidth, int extraHeight,
                 double advance, int bytesPerPixel);

    // Reads the stream form; keeps the entry nearest to the user-interface scale
    // (the first of two equally near ones). The block is shared with the stream
    // when it reads an embedded resource, else copied. A failure leaves the layer
    // without drawing data.
    unsigned long readFromStream(CInputStream* stream);
    // Writes the stream form of scaledData (a layer that was only read writes none).
    unsigned long writeToStream(COutputStream* stream) const;
    // A representative intensity: two bytes after the first header of row 0 that
    // marks a translucent or opaque run; 255 without rows, 128 when none of the
    // first ten steps finds one, when row 0 is empty or the walk would leave the block.
    int getPixelIntensity() const;
    // Drops the drawing data; colour index, bytes per pixel and scaledData stay.
    void reset();

    // The drawing data's block (sharedData, else codedData) and its size.
    const unsigned char* getBlock() const { return sharedData ? sharedData : codedData.getData(); }
    int getBlockSize() const { return blockSize; }

    // Checks a coded block against the sizes it claims: the row count, every row
    // offset inside the block after the offset table, and every non-empty row's
    // runs adding up to exactly codedWidth with their payloads inside the block (no
    // class 3). 0, or the error naming the failed check.
    static unsigned long checkBlock(const unsigned char* block, long long size, int bytesPerPixel, int codedWidth,
                                    int codedHeight);

    int32_t colorIndex = 0;
    CByteBuffer codedData;
    const unsigned char* sharedData = nullptr;
    CMap<double, CScaledData> scaledData;
    int32_t bytesPerPixel = 2;
    int32_t width = 0;
    int32_t height = 0;
    double advance = 0.0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t codedWidth = 0;
    int32_t codedHeight = 0;
    // Bytes of the drawing data's block.
    int32_t blockSize = 0;
};

// Walks the runs of a coded block that was checked (by checkBlock when it was read,
// or made by compile): what the bitmap drawer and every other reader of a block use.
class CImageLayerWalker {
public:
    CImageLayerWalker(const unsigned char* block, int bytesPerPixel) : block(block), bytesPerPixel(bytesPerPixel) {}

    // Positions at the first run of row y; false for a transparent row (offset 0).
    bool beginRow(int y) {
        const unsigned char* at = block + 2 + 4 * y;
        const uint32_t offset = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
        next = block + offset;
        return offset != 0;
    }
    // The next run of the row: its class (0, 1, 2), pixel count and payload, and
    // the payload bytes of each of its pixels. Headers of count 0 come back too.
    void nextRun(int& runClass, int& count, const unsigned char*& payload, int& pixelBytes) {
        unsigned header = next[0];
        if (header & 4) {
            header |= static_cast<unsigned>(next[1]) << 8;
            next += 2;
        } else
            next += 1;
        runClass = static_cast<int>(header & 3);
        count = static_cast<int>(header >> 3);
        pixelBytes = runClass == 0 ? 0 : (runClass == 1 ? bytesPerPixel : bytesPerPixel - 1);
        payload = next;
        next += static_cast<long>(count) * pixelBytes;
    }

private:
    const unsigned char* block;
    int bytesPerPixel;
    const unsigned char* next = nullptr;
};

} // namespace kor
