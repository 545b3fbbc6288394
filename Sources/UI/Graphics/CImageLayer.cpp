/*
 * Codes raw pictures into the row-run block, reduces a large picture to each stored scale with the
 * image scaler, and reads, checks and writes the stream form. Both compile forms share
 * validArguments and CBlockBuilder. The scaler form splits the pixels into byte planes, reduces
 * them, interleaves them again as 32-bit pixels and hands each scale to the plain form, which
 * stores it into scaledData. Reading picks one scale's entry, copies or shares its block and runs
 * checkBlock before it sets the frame fields, so those fields are only set from a block that
 * passed the check.
 */
#include "UI/Graphics/CImageLayer.h"

#include <cmath>
#include <cstring>

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CImageScaler.h"
#include "UI/Graphics/DataSetLimits.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CImageLayer")

namespace {

// The block of one coded picture, grown in steps of 8192 bytes.
class CBlockBuilder {
public:
    // Starting at one step of capacity, a block of up to 8192 bytes needs no further growth.
    CBlockBuilder() { bytes.realloc(kStep); }
    // Hands out the next count bytes, growing by an extra step when they don't fit; the returned
    // pointer must be filled before the next reserve, which may move the buffer. Example: size
    // 8190 and count 10 at capacity 8192 grow it to 8190 + 10 + 8192 = 16392.
    unsigned char* reserve(long long count) {
        if (size + count > bytes.getCapacity())
            bytes.realloc(static_cast<int>(size + count + kStep));
        unsigned char* at = bytes.getData() + size;
        size += count;
        return at;
    }
    void putU16(long long at, unsigned v) {
        bytes[static_cast<int>(at)] = static_cast<unsigned char>(v);
        bytes[static_cast<int>(at + 1)] = static_cast<unsigned char>(v >> 8);
    }
    void putU32(long long at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<int>(at + i)] = static_cast<unsigned char>(v >> (8 * i));
    }
    // Moves the written bytes into out (exactly size bytes).
    void moveTo(CImageLayer::CByteBuffer& out) {
        // Trimming to size matters: writeToStream takes the buffer's capacity as the block size.
        bytes.realloc(static_cast<int>(size));
        out.takeOver(bytes);
    }

    static constexpr int kStep = 8192;
    CImageLayer::CByteBuffer bytes;
    long long size = 0;
};

// Alpha 0–3 is transparent (class 0), 4–248 translucent (1), 249–255 opaque (2); e.g. alpha 250
// codes as opaque and its alpha byte is dropped.
int alphaClass(int alpha) { return alpha <= 3 ? 0 : (alpha <= 248 ? 1 : 2); }

bool validArguments(const void* pixels, int width, int height, int bitsPerPixel, int left, int top,
                    int extraWidth, int extraHeight, double advance, int bytesPerPixel) {
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4)
        return false;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    if (bytesPerPixel == 4 && bitsPerPixel < 24)
        return false;
    if (pixels == nullptr || width <= 0 || height <= 0 || width > CImageLayer::kMaxSize ||
        height > CImageLayer::kMaxSize)
        return false;
    // Summed in 64 bits so a large extra size cannot wrap; a negative extra passes as long as the
    // frame stays within 0..kMaxSize.
    const long long frameWidth = static_cast<long long>(extraWidth) + width;
    const long long frameHeight = static_cast<long long>(extraHeight) + height;
    if (frameWidth < 0 || frameWidth > CImageLayer::kMaxSize || frameHeight < 0 ||
        frameHeight > CImageLayer::kMaxSize)
        return false;
    // The largest block the picture could code to must fit the int range.
    const long long worst = static_cast<long long>(width) * height * (bytesPerPixel + 1) + 2 + 4LL * height;
    if (worst > 0x7FFFFFFF - 2 * 8192)
        return false;
    if (left < -CImageLayer::kMaxOffset || left > CImageLayer::kMaxOffset || top < -CImageLayer::kMaxOffset ||
        top > CImageLayer::kMaxOffset)
        return false;
    return std::isfinite(advance);
}

// Little-endian, as the block size field is stored.
unsigned long readU32(CInputStream* stream, uint32_t& value) {
    unsigned char b[4];
    if (unsigned long err = stream->read(b, 4))
        return err;
    value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
            static_cast<uint32_t>(b[3]) << 24;
    return 0;
}

// One entry of the stream form, as read.
struct CEntry {
    int32_t width = 0, height = 0;
    double advance = 0.0;
    int32_t left = 0, top = 0, codedWidth = 0, codedHeight = 0;
    uint32_t blockSize = 0;
};

bool inSize(int v) { return v >= 0 && v <= CImageLayer::kMaxSize; }
bool inOffset(int v) { return v >= -CImageLayer::kMaxOffset && v <= CImageLayer::kMaxOffset; }

} // namespace

CImageLayer::~CImageLayer() { reset(); }

void CImageLayer::reset() {
    codedData.realloc(0);
    sharedData = nullptr;
    blockSize = 0;
    width = 0;
    height = 0;
    advance = 0.0;
    left = 0;
    top = 0;
    codedWidth = 0;
    codedHeight = 0;
}

bool CImageLayer::compile(double scale, int newColorIndex, const void* pixels, int pictureWidth, int pictureHeight,
                          int bitsPerPixel, int newLeft, int newTop, int extraWidth, int extraHeight,
                          double newAdvance, int newBytesPerPixel, bool toScaledData) {
    if (!validArguments(pixels, pictureWidth, pictureHeight, bitsPerPixel, newLeft, newTop, extraWidth,
                        extraHeight, newAdvance, newBytesPerPixel))
        return false;
    // The scale is only used as the scaledData key, so only that path checks it.
    if (toScaledData && !std::isfinite(scale))
        return false;
    const int sourceBytes = bitsPerPixel / 8;
    const unsigned char* source = static_cast<const unsigned char*>(pixels);
    const int payloadPerPixel[3] = {0, newBytesPerPixel, newBytesPerPixel - 1};

    CBlockBuilder builder;
    // The offset table is reserved first so each row's offset can be written into it as the row
    // starts; the u16 row count holds because validArguments caps the height at 65,535.
    const long long table = 2 + 4LL * pictureHeight;
    builder.reserve(table);
    builder.putU16(0, static_cast<unsigned>(pictureHeight));
    for (int y = 0; y < pictureHeight; ++y) {
        const long long rowStart = builder.size;
        builder.putU32(2 + 4LL * y, static_cast<uint32_t>(rowStart));
        // Rows are packed without padding: row y starts at y × width × bitsPerPixel / 8 bytes.
        const unsigned char* row = source + static_cast<long long>(y) * pictureWidth * sourceBytes;
        int runs = 0;
        int lastClass = -1;
        for (int x = 0; x < pictureWidth;) {
            // Below 32 bits every pixel counts as alpha 255, so such pictures code only opaque
            // runs and byte 3 is never read.
            const auto alphaAt = [&](int at) { return bitsPerPixel == 32 ? row[at * sourceBytes + 3] : 255; };
            const int runClass = alphaClass(alphaAt(x));
            int count = 1;
            // A run ends at a class change, at the row's end or at 8191 pixels, so a wider uniform
            // stretch splits into several runs.
            while (x + count < pictureWidth && count < kMaxRunPixels && alphaClass(alphaAt(x + count)) == runClass)
                ++count;
            // Example at 2 bytes per pixel: 10 transparent, 5 translucent and 25 opaque pixels
            // give one-byte headers 10 << 3 = 80, 5 << 3 | 1 = 41 and 25 << 3 | 2 = 202, followed
            // by 0, 10 and 25 payload bytes.
            const unsigned header = static_cast<unsigned>(count) << 3 | static_cast<unsigned>(runClass);
            const int headerBytes = count <= 31 ? 1 : 2;
            unsigned char* at = builder.reserve(headerBytes + static_cast<long long>(count) * payloadPerPixel[runClass]);
            if (headerBytes == 1) {
                *at++ = static_cast<unsigned char>(header);
            } else {
                // Example: 40 opaque pixels give 40 << 3 | 2 = 322, stored with bit 2 as 326, low
                // byte 70 then 1.
                const unsigned wide = header | 4;
                *at++ = static_cast<unsigned char>(wide);
                *at++ = static_cast<unsigned char>(wide >> 8);
            }
            for (int i = 0; i < count && runClass != 0; ++i) {
                const unsigned char* pixel = row + static_cast<long long>(x + i) * sourceBytes;
                // At 2 bytes a pixel only byte 0 is kept, at 4 bytes 0–2; at 1 byte a pixel only a
                // translucent run's alpha is written.
                if (newBytesPerPixel == 2)
                    *at++ = pixel[0];
                else if (newBytesPerPixel == 4) {
                    *at++ = pixel[0];
                    *at++ = pixel[1];
                    *at++ = pixel[2];
                }
                if (runClass == 1)
                    *at++ = pixel[3];
            }
            x += count;
            ++runs;
            lastClass = runClass;
        }
        // A row that is one transparent run gets offset 0 so walkers skip it; its header byte
        // stays in the block. A transparent row wider than 8191 pixels has several runs and keeps
        // its offset.
        if (runs == 1 && lastClass == 0)
            builder.putU32(2 + 4LL * y, 0);
    }

    const int frameWidth = extraWidth + pictureWidth;
    const int frameHeight = extraHeight + pictureHeight;
    const double roundedAdvance = std::round(newAdvance);
    // Set on both paths, even when only scaledData receives the block.
    colorIndex = newColorIndex;
    bytesPerPixel = newBytesPerPixel;
    if (toScaledData) {
        // This path leaves the drawing data as it was.
        CScaledData& entry = scaledData.insertNode(scale)->value;
        builder.moveTo(entry.data);
        entry.width = frameWidth;
        entry.height = frameHeight;
        entry.advance = roundedAdvance;
        entry.left = newLeft;
        entry.top = newTop;
        entry.codedWidth = pictureWidth;
        entry.codedHeight = pictureHeight;
        return true;
    }
    // reset clears sharedData, so getBlock returns the new codedData, and zeroes blockSize, which
    // is set again just below.
    reset();
    blockSize = static_cast<int32_t>(builder.size);
    builder.moveTo(codedData);
    width = frameWidth;
    height = frameHeight;
    advance = roundedAdvance;
    left = newLeft;
    top = newTop;
    codedWidth = pictureWidth;
    codedHeight = pictureHeight;
    return true;
}

bool CImageLayer::compile(CImageScaler* scaler, double sourceScale, int newColorIndex, const void* pixels,
                          int pictureWidth, int pictureHeight, int bitsPerPixel, int newLeft, int newTop,
                          int extraWidth, int extraHeight, double newAdvance, int newBytesPerPixel) {
    // A source scale of at least 1.25 makes every stored scale a reduction (r ≤ 1).
    if (scaler == nullptr || !std::isfinite(sourceScale) || sourceScale < 1.25 ||
        !validArguments(pixels, pictureWidth, pictureHeight, bitsPerPixel, newLeft, newTop, extraWidth,
                        extraHeight, newAdvance, newBytesPerPixel))
        return false;
    struct CTarget {
        double r;
        int leftS, topS, dstWidth, dstHeight;
        double offsetX, offsetY;
    };
    CTarget targets[3];
    for (int k = 0; k < 3; ++k) {
        CTarget& t = targets[k];
        // Example: sourceScale 2 and stored scale 1.0 give r = 0.5; left 3 gives leftS =
        // floor(1.5) = 1 and offsetX = 1 / 0.5 − 3 = −1, so a 10-pixel width becomes floor(11 ×
        // 0.5 + 0.9999) = 6 pixels. offsetX ≤ 0 puts the scaled origin on a whole target pixel at
        // or before the source one.
        t.r = kStoredScales[k] / sourceScale;
        // The deepest reduction is for 0.8, sourceScale / 0.8; all three targets are checked
        // before any plane is built, so a refusal here leaves scaledData as it was.
        if (1.0 / t.r > CImageScaler::kMaxFactor)
            return false;
        t.leftS = static_cast<int>(std::floor(t.r * newLeft));
        t.topS = static_cast<int>(std::floor(t.r * newTop));
        t.offsetX = t.leftS / t.r - newLeft;
        t.offsetY = t.topS / t.r - newTop;
        // Adding 0.9999 acts as a ceiling that lets an excess under 0.0001 round down: 5.5 gives
        // 6, 5.00005 gives 5.
        t.dstWidth = static_cast<int>(std::floor((pictureWidth - t.offsetX) * t.r + 0.9999));
        t.dstHeight = static_cast<int>(std::floor((pictureHeight - t.offsetY) * t.r + 0.9999));
        if (t.dstWidth <= 0 || t.dstHeight <= 0)
            return false;
    }

    // Four planes of byte k of every pixel; a depth below 32 bits is opaque.
    const int sourceBytes = bitsPerPixel / 8;
    const long long count = static_cast<long long>(pictureWidth) * pictureHeight;
    CByteBuffer planes[4];
    const unsigned char* source = static_cast<const unsigned char*>(pixels);
    for (int k = 0; k < 4; ++k) {
        // count fits int because validArguments bounded width × height × (bytesPerPixel + 1).
        planes[k].realloc(static_cast<int>(count));
        unsigned char* plane = planes[k].getData();
        for (long long i = 0; i < count; ++i)
            plane[i] = k < sourceBytes ? source[i * sourceBytes + k] : (k == 3 ? 255 : 0);
    }
    CByteBuffer reduced[4];
    CByteBuffer interleaved;
    for (int s = 0; s < 3; ++s) {
        const CTarget& t = targets[s];
        const long long pixelsOut = static_cast<long long>(t.dstWidth) * t.dstHeight;
        for (int k = 0; k < 4; ++k) {
            // The coding keeps the alpha (plane 3), byte 0 from 2 bytes a pixel on and
            // bytes 1 and 2 only at 4: a plane it drops is not reduced.
            const bool kept = k == 3 || (k == 0 && newBytesPerPixel >= 2) || newBytesPerPixel == 4;
            if (kept) {
                scaler->rescaleImage(planes[k].getData(), pictureWidth, pictureHeight, t.dstWidth, t.dstHeight,
                                     1.0 / t.r, reduced[k], t.offsetX, t.offsetY);
            } else {
                // A dropped plane still needs pixelsOut zero bytes for the interleave below.
                reduced[k].realloc(static_cast<int>(pixelsOut));
                std::memset(reduced[k].getData(), 0, static_cast<size_t>(pixelsOut));
            }
        }
        interleaved.realloc(0);
        // Interleaving back to 4 bytes a pixel, alpha last, lets the plain compile read them as
        // 32-bit pixels, so a reduced alpha can yield translucent and transparent runs.
        interleaved.realloc(static_cast<int>(pixelsOut * 4));
        for (long long i = 0; i < pixelsOut; ++i)
            for (int k = 0; k < 4; ++k)
                interleaved[static_cast<int>(i * 4 + k)] = reduced[k][static_cast<int>(i)];
        // The small margin floors a product that falls just short of a whole number by rounding
        // error to that number.
        const int extraW = static_cast<int>(std::floor(t.r * extraWidth + 0.0001));
        const int extraH = static_cast<int>(std::floor(t.r * extraHeight + 0.0001));
        // Each stored scale becomes its own scaledData entry under that scale; the advance is
        // scaled here and rounded inside.
        compile(kStoredScales[s], newColorIndex, interleaved.getData(), t.dstWidth, t.dstHeight, 32, t.leftS,
                t.topS, extraW, extraH, t.r * newAdvance, newBytesPerPixel, true);
    }
    return true;
}

unsigned long CImageLayer::checkBlock(const unsigned char* block, long long size, int pixelBytes, int wide,
                                      int rows) {
    if (wide == 0 || rows == 0)
        return 0; // nothing of it is ever walked
    // The table is 2 + 4 × rows bytes; e.g. 3 rows need 14, and every nonzero row offset must
    // point past them.
    const long long table = 2 + 4LL * rows;
    if (size < table)
        return thisSource.raise("@korstr_CImageLayer_checkBlock_Table Block of %1 bytes too short for %2 rows.",
                                itos(static_cast<int>(size)), itos(rows));
    const int rowCount = block[0] | block[1] << 8;
    if (rowCount != rows)
        return thisSource.raise("@korstr_CImageLayer_checkBlock_RowCount Row count %1 differs from the coded "
                                "height %2.",
                                itos(rowCount), itos(rows));
    for (int y = 0; y < rows; ++y) {
        const unsigned char* at = block + 2 + 4LL * y;
        const uint32_t offset = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
        // Offset 0 marks a transparent row, which walkers never enter.
        if (offset == 0)
            continue;
        if (offset < table || offset >= size)
            return thisSource.raise("@korstr_CImageLayer_checkBlock_RowOffset Offset %1 of row %2 lies outside "
                                    "the runs.",
                                    itos(static_cast<int>(offset)), itos(y));
        long long p = offset;
        long long pixels = 0;
        // Each header moves p by at least one byte, so even count-0 runs cannot stop the walk from
        // reaching the block's end.
        while (pixels < wide) {
            if (p >= size)
                return thisSource.raise("@korstr_CImageLayer_checkBlock_RowEnd Row %1 ends after %2 of %3 pixels.",
                                        itos(y), itos(static_cast<int>(pixels)), itos(wide));
            unsigned header = block[p];
            if (header & 4) {
                // The second header byte must lie inside the block too.
                if (p + 1 >= size)
                    return thisSource.raise("@korstr_CImageLayer_checkBlock_RowEnd Row %1 ends after %2 of %3 "
                                            "pixels.",
                                            itos(y), itos(static_cast<int>(pixels)), itos(wide));
                header |= static_cast<unsigned>(block[p + 1]) << 8;
                p += 2;
            } else
                p += 1;
            const int runClass = static_cast<int>(header & 3);
            const long long count = header >> 3;
            if (runClass == 3)
                return thisSource.raise("@korstr_CImageLayer_checkBlock_Class Row %1 holds a run of class 3.",
                                        itos(y));
            const int perPixel = runClass == 0 ? 0 : (runClass == 1 ? pixelBytes : pixelBytes - 1);
            p += count * perPixel;
            pixels += count;
            // A payload may end exactly at size; only one reaching past it fails.
            if (p > size)
                return thisSource.raise("@korstr_CImageLayer_checkBlock_Payload A run of row %1 reaches past the "
                                        "block.",
                                        itos(y));
        }
        // A run that overshoots codedWidth leaves the loop with too many pixels and fails here, so
        // walkers can rely on rows summing exactly.
        if (pixels != wide)
            return thisSource.raise("@korstr_CImageLayer_checkBlock_RowWidth The runs of row %1 hold %2 pixels, "
                                    "not %3.",
                                    itos(y), itos(static_cast<int>(pixels)), itos(wide));
    }
    return 0;
}

unsigned long CImageLayer::readFromStream(CInputStream* stream) {
    reset();
    // Drops any block read so far before passing the error on; colour index and bytes per pixel
    // keep what was read.
    const auto fail = [this](unsigned long err) {
        reset();
        return err;
    };
    int newColorIndex = 0;
    if (unsigned long err = stream->readInt32(newColorIndex))
        return fail(thisSource.passOn(err));
    colorIndex = newColorIndex;
    int newBytesPerPixel = 0;
    if (unsigned long err = stream->readInt32(newBytesPerPixel))
        return fail(thisSource.passOn(err));
    if (newBytesPerPixel != 1 && newBytesPerPixel != 2 && newBytesPerPixel != 4)
        return fail(thisSource.raise("@korstr_CImageLayer_readFromStream_BytesPerPixel Invalid bytes per pixel %1.",
                                     itos(newBytesPerPixel)));
    bytesPerPixel = newBytesPerPixel;
    int scaleCount = 0;
    if (unsigned long err = stream->readInt32(scaleCount))
        return fail(thisSource.passOn(err));
    if (!countFits(stream, scaleCount, 8, kMaxScales))
        return fail(thisSource.raise("@korstr_CImageLayer_readFromStream_ScaleCount Invalid scale count %1 (at most "
                                     "%2).",
                                     itos(scaleCount), itos(kMaxScales)));
    const double u = LocalSettings.getScale();
    double best = 0.0;
    int chosen = -1;
    // All scales come before any entry, the order writeToStream uses.
    for (int s = 0; s < scaleCount; ++s) {
        double scale = 0.0;
        if (unsigned long err = stream->readDouble(scale))
            return fail(thisSource.passOn(err));
        if (!std::isfinite(scale))
            return fail(thisSource.raise("@korstr_CImageLayer_readFromStream_Scale Scale %1 is not a finite "
                                         "number.",
                                         itos(s)));
        // Example: with scales 0.8, 1.0, 1.25 and a user-interface scale of 1.125 the distances
        // are 0.325, 0.125, 0.125, and the strict < below keeps 1.0.
        const double distance = std::fabs(scale - u);
        if (chosen < 0 || distance < best) {
            best = distance;
            chosen = s;
        }
    }

    CEntry kept;
    // Every entry's fields are read and range-checked, but only the chosen entry's block is kept;
    // the others are consumed.
    for (int s = 0; s < scaleCount; ++s) {
        CEntry e;
        int32_t* ints[] = {&e.width, &e.height};
        for (int32_t* field : ints)
            if (unsigned long err = stream->readInt32(*field))
                return fail(thisSource.passOn(err));
        if (unsigned long err = stream->readDouble(e.advance))
            return fail(thisSource.passOn(err));
        int32_t* rest[] = {&e.left, &e.top, &e.codedWidth, &e.codedHeight};
        for (int32_t* field : rest)
            if (unsigned long err = stream->readInt32(*field))
                return fail(thisSource.passOn(err));
        if (!inSize(e.width) || !inSize(e.height) || !inSize(e.codedWidth) || !inSize(e.codedHeight) ||
            !inOffset(e.left) || !inOffset(e.top) || !std::isfinite(e.advance))
            return fail(thisSource.raise("@korstr_CImageLayer_readFromStream_Frame Invalid frame of scale %1 "
                                         "(size %2 x %3, coded %4 x %5).",
                                         itos(s), itos(e.width), itos(e.height), itos(e.codedWidth),
                                         itos(e.codedHeight)));
        // at is taken before the u32 size is read, hence the + 4 below.
        const bool shared = s == chosen && readsEmbeddedMemory(stream);
        const unsigned char* at = shared ? stream->getDataPtr() : nullptr;
        if (unsigned long err = readU32(stream, e.blockSize))
            return fail(thisSource.passOn(err));
        if (!countFits(stream, e.blockSize, 1, 0x7FFFFFFF))
            return fail(thisSource.raise("@korstr_CImageLayer_readFromStream_BlockSize Block of %1 bytes reaches "
                                         "past the stream.",
                                         itos(static_cast<int>(e.blockSize))));
        const int size = static_cast<int>(e.blockSize);
        if (s != chosen || shared) {
            if (unsigned long err = stream->consume(size))
                return fail(thisSource.passOn(err));
            if (s == chosen) {
                // + 4 moves past the size field to the first byte of the block.
                sharedData = at + 4;
                kept = e;
            }
            continue;
        }
        codedData.realloc(0);
        codedData.realloc(size);
        if (size > 0)
            if (unsigned long err = stream->read(codedData.getData(), size))
                return fail(thisSource.passOn(err));
        kept = e;
    }
    // With no scales the layer stays without drawing data and the read still succeeds.
    if (chosen < 0)
        return 0;
    // getBlock returns sharedData when set, else codedData, so the chosen block is checked
    // wherever it lives; the frame fields are set only after the check, so a failure leaves them
    // zero.
    const unsigned char* block = getBlock();
    if (unsigned long err = checkBlock(block, kept.blockSize, bytesPerPixel, kept.codedWidth, kept.codedHeight))
        return fail(thisSource.passOn(err));
    blockSize = static_cast<int32_t>(kept.blockSize);
    width = kept.width;
    height = kept.height;
    advance = kept.advance;
    left = kept.left;
    top = kept.top;
    codedWidth = kept.codedWidth;
    codedHeight = kept.codedHeight;
    return 0;
}

unsigned long CImageLayer::writeToStream(COutputStream* stream) const {
    // Writes in the order readFromStream reads; scaledData is iterated twice in the same order, so
    // the scales and their entries line up.
    if (unsigned long err = stream->writeInt32(colorIndex))
        return thisSource.passOn(err);
    if (unsigned long err = stream->writeInt32(bytesPerPixel))
        return thisSource.passOn(err);
    if (unsigned long err = stream->writeInt32(scaledData.getCount()))
        return thisSource.passOn(err);
    for (const auto& entry : scaledData)
        if (unsigned long err = stream->writeDouble(entry.key))
            return thisSource.passOn(err);
    for (const auto& entry : scaledData) {
        const CScaledData& d = entry.value;
        const int fields[] = {d.width, d.height};
        for (int v : fields)
            if (unsigned long err = stream->writeInt32(v))
                return thisSource.passOn(err);
        if (unsigned long err = stream->writeDouble(d.advance))
            return thisSource.passOn(err);
        // The block size is the buffer's capacity, which moveTo trimmed to the coded size.
        const int more[] = {d.left, d.top, d.codedWidth, d.codedHeight, d.data.getCapacity()};
        for (int v : more)
            if (unsigned long err = stream->writeInt32(v))
                return thisSource.passOn(err);
        if (d.data.getCapacity() > 0)
            if (unsigned long err = stream->write(d.data.getData(), d.data.getCapacity()))
                return thisSource.passOn(err);
    }
    return 0;
}

int CImageLayer::getPixelIntensity() const {
    const unsigned char* block = getBlock();
    const long long size = blockSize;
    // No block, or a row count of 0, gives 255.
    if (block == nullptr || size < 2 || (block[0] | block[1] << 8) == 0)
        return 255;
    // Below 6 bytes there is no offset of row 0 to read.
    if (size < 6)
        return 128;
    const uint32_t offset = static_cast<uint32_t>(block[2]) | static_cast<uint32_t>(block[3]) << 8 |
                            static_cast<uint32_t>(block[4]) << 16 | static_cast<uint32_t>(block[5]) << 24;
    if (offset == 0)
        return 128;
    // Checks the class bits of the bytes at the offset, offset + 2, offset + 4 and so on, up to
    // ten, whatever each header's width or payload; e.g. row 0 at offset 10 starting with a
    // class-2 header returns block[12].
    long long p = offset;
    for (int step = 0; step < 10; ++step) {
        if (p >= size)
            return 128;
        const int runClass = block[p] & 3;
        p += 2;
        if (runClass == 1 || runClass == 2)
            return p < size ? block[p] : 128;
    }
    return 128;
}

} // namespace kor
