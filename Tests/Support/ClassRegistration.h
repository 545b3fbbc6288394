#pragma once
// Classes registered by tag for tests that build object trees without the
// application's creator table.
#include <array>
#include <cstddef>
#include <map>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CreatorRows.h"

namespace kortest {

// Registers a creator row as the application registers its table's rows, unless
// its tag has a creator already: a test class's row made by
// kor::creatorRow<C, R>(tag) (Core/Services/CreatorRows.h: C's create, R's
// handlers), or a row of a folder's own table. One handler table per
// registration function, kept for the life of the process (as the application
// keeps its tables); returns it.
inline const kor::CObjectHandlers* registerRow(const kor::CApplication::CCreatorEntry& row) {
    // Never destroyed: the tables stay reachable until the process ends, as the
    // application's do, instead of being orphaned when statics are torn down.
    static auto& tables = *new std::map<void (*)(kor::CObjectHandlers&), kor::CObjectHandlers*>;
    kor::CObjectHandlers*& table = tables[row.registerHandlers];
    if (table == nullptr) {
        table = new kor::CObjectHandlers;
        row.registerHandlers(*table);
    }
    if (kor::CObject::Creators.findNode(row.tag) == nullptr)
        kor::CErrorCodeInfo::release(kor::CObject::registerCreator(row.tag, row.create, table));
    return table;
}

// Registers class T under tag with T's own handlers (registerRow of
// kor::creatorRow<T>(tag)). Returns the handler table.
template <class T>
const kor::CObjectHandlers* registerClass(const char* tag) {
    return registerRow(kor::creatorRow<T>(tag));
}

// Every row of a folder's creator table (its Creators.h), as the product registers them.
template <std::size_t N>
void registerRows(const std::array<kor::CApplication::CCreatorEntry, N>& rows) {
    for (const kor::CApplication::CCreatorEntry& row : rows)
        registerRow(row);
}

} // namespace kortest
