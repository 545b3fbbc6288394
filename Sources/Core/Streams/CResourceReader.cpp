/*
 * Looks a name up in a process-wide table of embedded byte blocks. When found, the block is read
 * through a CMemoryReader; otherwise a CFileReader is opened on that name. The table is filled by
 * registerResources. Each reader owns only its inner stream, which open replaces and which every
 * stream call forwards to after checking that it exists.
 */
#include "Core/Streams/CResourceReader.h"

#include <cstdint>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CMemoryReader.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CResourceReader")

CMap<CString, CResourceReader::CResourceInfo> CResourceReader::MemoryResList;

namespace {

// The one error raised by each forwarding call made before open.
const char* const NotOpenMessage = "@korstr_CResourceReader_NoStream No resource opened.";

} // namespace

void CResourceReader::registerResources(const CResourceEntry* table) {
    // Stops at a null table or at the first row whose block is null.
    for (const CResourceEntry* row = table; row && row->block; ++row) {
        const unsigned char* b = row->block;
        // The payload size is the block's first 4 bytes, little-endian: bytes 10 00 00 00 give 16
        // payload bytes starting at block + 4.
        const uint32_t size = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        // A size beyond int cannot be read through a stream; such a block is not registered.
        if (size > INT32_MAX)
            continue;
        CResourceInfo& info = MemoryResList.insertNode(row->name)->value;
        info.data = b + 4;
        info.size = static_cast<int>(size);
    }
}

CResourceReader::~CResourceReader() {
    delete m_inner;
}

unsigned long CResourceReader::open(const CString& name) {
    // Any earlier inner stream is released first, so a reader can be opened again on another name.
    delete m_inner;
    m_inner = nullptr;
    // An embedded resource wins over a file of the same name.
    if (const auto* node = MemoryResList.findNode(name)) {
        m_inner = new CMemoryReader(node->value.data, node->value.size);
        return 0;
    }
    CFileReader* file = new CFileReader;
    // The file reader stays as the inner stream even if opening fails, so later calls reach it
    // instead of raising the not-open error.
    m_inner = file;
    if (unsigned long err = file->open(name, 0))
        return thisSource.passOn(err);
    return 0;
}

const unsigned char* CResourceReader::getDataPtr() const {
    return m_inner ? m_inner->getDataPtr() : nullptr;
}

unsigned long CResourceReader::consume(int count) {
    if (!m_inner)
        return thisSource.raise(NotOpenMessage);
    if (unsigned long err = m_inner->consume(count))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CResourceReader::read(void* buffer, int count) {
    if (!m_inner)
        return thisSource.raise(NotOpenMessage);
    if (unsigned long err = m_inner->read(buffer, count))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CResourceReader::readStreamed(void* buffer, int& count) {
    if (!m_inner)
        return thisSource.raise(NotOpenMessage);
    if (unsigned long err = m_inner->readStreamed(buffer, count))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CResourceReader::getPosition(long long& position) {
    if (!m_inner)
        return thisSource.raise(NotOpenMessage);
    if (unsigned long err = m_inner->getPosition(position))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CResourceReader::setPosition(long long position) {
    if (!m_inner)
        return thisSource.raise(NotOpenMessage);
    if (unsigned long err = m_inner->setPosition(position))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CResourceReader::getSize(long long& size) {
    if (!m_inner)
        return thisSource.raise(NotOpenMessage);
    if (unsigned long err = m_inner->getSize(size))
        return thisSource.passOn(err);
    return 0;
}

} // namespace kor
