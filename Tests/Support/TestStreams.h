#pragma once
// Helpers for the stream tests: streams that collect or refuse bytes, byte-buffer
// conversions (error chains are read with Support/ErrorChain.h).
#include <cstring>
#include <string>
#include <vector>

#include "Core/Foundation/CBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CString.h"
#include "Support/ErrorChain.h"

namespace kortest {

// The helpers are written against the framework's own names.
using namespace kor;

using ByteBuffer = CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>;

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

// A 32-bit string of the given code points.
inline CString wideString(std::initializer_list<wchar_t> chars) {
    CString s;
    s.assign(std::data(chars), static_cast<int>(chars.size()));
    return s;
}

} // namespace kortest
