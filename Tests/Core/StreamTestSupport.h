#pragma once
// Helpers for the stream tests: streams that collect or refuse bytes, byte-buffer
// conversions and the text of an error chain.
#include <cstring>
#include <string>
#include <vector>

#include "Core/Foundation/CBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CString.h"

namespace kor::test {

using ByteBuffer = CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>;

// Every line of an error chain joined with "\n", then frees the chain.
inline std::string takeErrorText(unsigned long code) {
    std::string text;
    if (code == 0)
        return text;
    const CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
    for (int i = 0; i < info->lines.getCount(); ++i) {
        const CString line = info->lines[i].convertToASCII();
        text += line.c_str();
        text += '\n';
    }
    CErrorCodeInfo::release(code);
    return text;
}

// The first line of an error chain (the innermost message), then frees the chain.
inline std::string takeFirstErrorLine(unsigned long code) {
    const std::string text = takeErrorText(code);
    return text.substr(0, text.find('\n'));
}

// Number of lines of an error chain, then frees it.
inline int takeErrorLineCount(unsigned long code) {
    const CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
    const int count = info ? info->lines.getCount() : 0;
    CErrorCodeInfo::release(code);
    return count;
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

// A 32-bit string of the given code points.
inline CString wideString(std::initializer_list<wchar_t> chars) {
    CString s;
    s.assign(std::data(chars), static_cast<int>(chars.size()));
    return s;
}

} // namespace kor::test
