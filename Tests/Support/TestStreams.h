#pragma once
// Helpers for the stream tests: stored forms written by hand, streams that collect
// or refuse bytes, byte-buffer conversions (error chains are read with
// Support/ErrorChain.h).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Foundation/CBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CString.h"
#include "Support/ErrorChain.h"

namespace kortest {

// The helpers are written against the framework's own names.
using namespace kor;

using ByteBuffer = CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>;

// Stored forms written byte by byte, little-endian as the streams write them, so
// that malformed ones can be written as easily as good ones: 32-bit integers,
// 64-bit reals, strings (their 32-bit length, then their bytes) and raw bytes. A
// suite adds the parts of its own records by deriving, and the calls still chain:
//     struct Record : kortest::ByteWriterOf<Record> {
//         Record& item(int id, const char* s) { return i32(id).str(s); }
//     };
//     Record().i32(2).item(1, "a").item(2, "b").bytes
template <class Self>
struct ByteWriterOf {
    std::vector<unsigned char> bytes;

    Self& i32(int32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * k)));
        return self();
    }
    Self& f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int k = 0; k < 8; ++k)
            bytes.push_back(static_cast<unsigned char>(bits >> (8 * k)));
        return self();
    }
    Self& str(const std::string& text) {
        i32(static_cast<int32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return self();
    }
    Self& raw(const std::vector<unsigned char>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return self();
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

struct ByteWriter : ByteWriterOf<ByteWriter> {};

// What a memory write buffer holds.
inline std::vector<unsigned char> writtenBytes(const CMemoryWriteBuffer& out) {
    ByteBuffer buffer;
    out.exportToBuffer(buffer);
    const unsigned char* p = buffer.getData();
    return p != nullptr ? std::vector<unsigned char>(p, p + out.getSize()) : std::vector<unsigned char>();
}

// Collects what is written; fails the write call number failOnCall (1-based) if set.
class CollectingOutput : public COutputStream {
public:
    std::vector<unsigned char> bytes;
    std::vector<int> callSizes;
    int failOnCall = 0;

    unsigned long write(const void* buffer, int count) override {
        callSizes.push_back(count);
        if (failOnCall != 0 && static_cast<int>(callSizes.size()) == failOnCall)
            return createErrorCode(0, CString("test"), 1, CString::EmptyString, CString("write refused"));
        const auto* p = static_cast<const unsigned char*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return 0;
    }
};

// An input stream over a byte vector that has no readStreamed of its own (exact
// reads only) and can hand out its bytes in small pieces when asked.
class ExactInput : public CInputStream {
public:
    explicit ExactInput(std::vector<unsigned char> data) : bytes(std::move(data)) {}
    std::vector<unsigned char> bytes;
    size_t position = 0;

    unsigned long consume(int count) override {
        if (count < 0 || position + static_cast<size_t>(count) > bytes.size())
            return createErrorCode(0, CString("test"), 1, CString::EmptyString, CString("consume past end"));
        position += static_cast<size_t>(count);
        return 0;
    }
    unsigned long read(void* buffer, int count) override {
        if (count < 0 || position + static_cast<size_t>(count) > bytes.size())
            return createErrorCode(0, CString("test"), 1, CString::EmptyString, CString("read past end"));
        if (count > 0)
            std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(count));
        position += static_cast<size_t>(count);
        return 0;
    }
};

inline ByteBuffer toBuffer(const std::vector<unsigned char>& bytes) {
    ByteBuffer buffer;
    buffer.realloc(static_cast<int>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer.getData(), bytes.data(), bytes.size());
    return buffer;
}

inline std::vector<unsigned char> toVector(const ByteBuffer& buffer) {
    const unsigned char* p = buffer.getData();
    return p ? std::vector<unsigned char>(p, p + buffer.getCapacity()) : std::vector<unsigned char>();
}

} // namespace kortest
