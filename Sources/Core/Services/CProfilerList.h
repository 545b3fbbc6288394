#pragma once
// kor::CProfilerList gives each profiling name a stable numeric id and keeps the
// pairs in a text file, one "id;name" line each in ascending id order, so that ids
// stay the same from one run to the next. Nothing in the product uses it. No lock.
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace kor {

class CProfilerList : public CCheckedObject {
public:
    // The list file of load and store.
    static CString ListFileName;
    // The largest list file that load reads.
    static constexpr long long kMaxFileSize = 16 * 1024 * 1024;

    CProfilerList() = default;
    CProfilerList(const CProfilerList&) = delete;
    CProfilerList& operator=(const CProfilerList&) = delete;

    // Replaces the list with the file's content. A missing file is created empty
    // and leaves the list empty; a file that exists but cannot be read is left as
    // it is and leaves the list empty. Ill-formed lines never fail.
    unsigned long load();
    // Writes every entry; the old file is replaced only once the new one is complete.
    unsigned long store();
    // The name's id; a new name gets the last id plus one (-1, not entered, when
    // the last id is already the largest int32).
    int32_t getId(const CString& name);
    // The name with that id, or the empty string.
    const CString& getString(int id) const;

    int32_t getLastId() const { return m_lastId; }

private:
    void enter(int32_t id, const CString& name);

    int32_t m_lastId = -1;
    CMap<int32_t, const CString*> m_names; // id to a name held as a key of m_ids
    CMap<CString, int32_t> m_ids;
};

} // namespace kor
