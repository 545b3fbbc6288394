#pragma once
// Opens a named resource as a positioned input stream: a payload embedded in the
// image when one of that exact name is registered, else the file of that name.
//
// An embedded resource lies in the image as a block: its payload size as a
// little-endian int32, then the payload. The build embeds files as such blocks
// with kor_embed_resources (cmake/KorResources.cmake), which also generates a
// table of CResourceEntry rows for registerResources.
#include "Core/Streams/CInputStream.h"
#include "Core/Foundation/CMap.h"
#include "Core/Text/CString.h"

namespace kor {

class CResourceReader : public CPosInputStream {
public:
    // One registered payload.
    struct CResourceInfo {
        const unsigned char* data = nullptr; // the first payload byte, just after the size
        int size = 0;                        // the payload's length
    };
    // One row of a table of embedded blocks; a table ends with a row whose block is null.
    struct CResourceEntry {
        const unsigned char* block; // the size-prefixed block
        const char* name;           // the exact resource name
    };

    // Every registered resource by its exact name. Filled once at load, before any
    // reader is opened, and only read afterwards (from any thread, without a lock).
    static CMap<CString, CResourceInfo> MemoryResList;

    // Enters every row of table into MemoryResList: the name as the key, the
    // block + 4 as the data and the little-endian size in the block's first 4
    // bytes as the size; a name already present takes the new value.
    static void registerResources(const CResourceEntry* table);

    CResourceReader() = default;
    CResourceReader(const CResourceReader&) = delete;
    CResourceReader& operator=(const CResourceReader&) = delete;
    ~CResourceReader() override;

    // Reads the resource registered under exactly name (case-sensitive), or else
    // the file of that name. A failure leaves a closed file reader inside.
    unsigned long open(const CString& name);

    // Forwarded to the resource or file; before the first open they fail (the
    // pointer is null).
    const unsigned char* getDataPtr() const override;
    unsigned long consume(int count) override;
    unsigned long read(void* buffer, int count) override;
    unsigned long readStreamed(void* buffer, int& count) override;
    unsigned long getPosition(long long& position) override;
    unsigned long setPosition(long long position) override;
    unsigned long getSize(long long& size) override;

private:
    CPosInputStream* m_inner = nullptr;
};

} // namespace kor
