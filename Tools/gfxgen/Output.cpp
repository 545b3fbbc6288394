/*
 * Turns a data set into bytes with its own writer, reads them back with its own reader to prove
 * they form one whole set, and writes them to a file. Each step throws Failure with a message led
 * by what (or the path), and library error codes become text through errorText.
 */
#include "Output.h"

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"

#include "../Common/ToolFiles.h"
#include "SourceText.h"

namespace gfxgen {

std::string errorText(unsigned long code) {
    std::string out;
    // Zero means no error, so there is nothing to describe or release.
    if (code == 0)
        return out;
    const kor::CErrorCodeInfo* info = kor::CErrorCodeInfo::fromCode(code);
    if (info != nullptr)
        for (int i = 0; i < info->lines.getCount(); ++i)
            out += (i > 0 ? " / " : "") + std::string(info->lines[i].convertToASCII().c_str());
    // The code is released whether or not info was found; with no lines the text falls back to,
    // say, "error 5".
    kor::CErrorCodeInfo::release(code);
    return out.empty() ? "error " + std::to_string(code) : out;
}

std::vector<uint8_t> storeSet(kor::CDataSet& set, const std::string& what) {
    kor::CMemoryWriteBuffer out;
    if (unsigned long code = set.storeSetToStream(&out))
        throw Failure(what + ": error: the writer failed: " + errorText(code));
    kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> bytes;
    out.exportToBuffer(bytes);
    const unsigned char* p = bytes.getData();
    return p ? std::vector<uint8_t>(p, p + bytes.getCapacity()) : std::vector<uint8_t>();
}

void loadSet(kor::CDataSet& set, const std::vector<uint8_t>& bytes, const std::string& what) {
    kor::CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    if (unsigned long code = set.loadSetFromStream(&reader))
        throw Failure(what + ": error: the reader refused the written set: " + errorText(code));
    long long position = 0;
    if (unsigned long code = reader.getPosition(position))
        throw Failure(what + ": error: " + errorText(code));
    // A load that succeeds but stops early, say at byte 90 of 100, still fails, so trailing bytes
    // the reader ignores are caught.
    if (position != static_cast<long long>(bytes.size()))
        throw Failure(what + ": error: the reader stopped at byte " + std::to_string(position) + " of " +
                      std::to_string(bytes.size()));
}

void writeOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!kortool::writeFile(path, bytes))
        throw Failure(path + ": error: cannot write the file");
}

} // namespace gfxgen
