// Coverage-guided fuzzing of everything that reads outside input through the byte
// streams: compressed chunks (readCompressedData), the zlib input stream, and the
// little-endian reads of the memory reader. The first byte picks the mode:
//   0: the rest is a compressed chunk, expected to carry the tag that its own
//      first four bytes spell; a chunk that reads must write and read back equal;
//   1: the rest is a script of reads against a memory reader over the rest;
//   2: the rest is a raw zlib stream read through CInputZipStream in pieces.
// Every error chain is released, so the leak checker sees a clean run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/Foundation/CBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Text/CString.h"
#include "Core/Streams/CZipStream.h"

using namespace kor;

namespace {

using ByteBuffer = CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>;

bool ok(unsigned long code) {
    CErrorCodeInfo::release(code);
    return code == 0;
}

// Script bytes, read from the front; zeros once exhausted.
struct Script {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    int32_t int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    // A count: mostly small, sometimes any int32 (negative and huge included).
    int count() {
        const uint8_t b = byte();
        return (b & 0x80) ? int32() : b;
    }
};

void fuzzChunk(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF)
        return;
    int32_t tag = 0;
    if (size >= 4)
        std::memcpy(&tag, data, 4); // the tests run on little-endian machines
    CMemoryReader in(data, static_cast<int>(size));
    ByteBuffer out;
    if (!ok(in.readCompressedData(out, tag)))
        return;
    // What was read writes back and reads again to the same bytes.
    CMemoryWriteBuffer written;
    if (!ok(written.writeCompressedData(out, tag)))
        std::abort();
    ByteBuffer chunk;
    written.exportToBuffer(chunk);
    CMemoryReader again(chunk.getData(), chunk.getCapacity());
    ByteBuffer back;
    if (!ok(again.readCompressedData(back, tag)) || back.getCapacity() != out.getCapacity() ||
        (out.getCapacity() > 0 &&
         std::memcmp(back.getData(), out.getData(), static_cast<size_t>(out.getCapacity())) != 0))
        std::abort();
}

void fuzzReads(const uint8_t* data, size_t size) {
    // The first half of the input scripts reads over the whole input.
    Script script{data, size / 2};
    CMemoryReader in(data, static_cast<int>(size));
    unsigned char buffer[256];
    for (int step = 0; step < 64 && script.n > 0; ++step) {
        long long before = 0, after = 0, total = 0;
        in.getPosition(before);
        in.getSize(total);
        bool failed = false;
        switch (script.byte() % 10) {
        case 0: {
            int v = 0;
            failed = !ok(in.readInt32(v));
            break;
        }
        case 1: {
            double v = 0;
            failed = !ok(in.readDouble(v));
            break;
        }
        case 2: {
            CString s;
            failed = !ok(in.readString(s));
            // A string that reads encodes to at most 4 bytes per character.
            if (!failed && s.length() > CInputStream::kMaxStringBytes)
                std::abort();
            break;
        }
        case 3: {
            CString s;
            const int n = script.byte();
            failed = !ok(in.readStringField(n, s));
            if (!failed && s.length() > n)
                std::abort();
            break;
        }
        case 4: {
            const int n = script.count();
            failed = !ok(in.read(buffer, n > 256 ? 256 : n)); // the buffer bounds the request
            break;
        }
        case 5: {
            int n = script.count();
            if (n > 256)
                n = 256;
            const int asked = n;
            failed = !ok(in.readStreamed(buffer, n));
            if (n < 0 || (asked >= 0 && n > asked) || n > total - before)
                std::abort();
            break;
        }
        case 6:
            failed = !ok(in.consume(script.count()));
            break;
        case 7:
            failed = !ok(in.setPosition(script.int32()));
            break;
        case 8: {
            const unsigned char* p = in.getDataPtr();
            if (p && (p < data || p >= data + size))
                std::abort();
            break;
        }
        default: {
            ByteBuffer out;
            failed = !ok(in.readCompressedData(out, script.int32()));
            break;
        }
        }
        in.getPosition(after);
        if (after < 0 || after > total)
            std::abort();
        (void)failed;
    }
}

void fuzzZip(const uint8_t* data, size_t size) {
    // The first 8 bytes choose the piece sizes; the rest is the zlib stream.
    Script script{data, size < 8 ? size : 8};
    const uint8_t* stream = data + script.n;
    const size_t streamSize = size - script.n;
    CMemoryReader source(stream, static_cast<int>(streamSize));
    CInputZipStream zip;
    if (!ok(zip.open(&source)))
        return;
    static unsigned char out[65536];
    for (int step = 0; step < 8; ++step) {
        int n = script.byte() * 257;
        if (!ok(zip.read(out, n)))
            break;
    }
    ok(zip.close());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0:
        fuzzChunk(data + 1, size - 1);
        break;
    case 1:
        fuzzReads(data + 1, size - 1);
        break;
    default:
        fuzzZip(data + 1, size - 1);
        break;
    }
    return 0;
}
