#pragma once
// Classes registered by tag for tests that build object trees without the
// application's creator table.
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kortest {

// Registers T's creator under tag unless the tag has one already, with T's
// handlers in a table kept for the life of the process (as the application keeps
// its tables). Returns that table.
template <class T>
const kor::CObjectHandlers* registerClass(const char* tag) {
    static kor::CObjectHandlers* table = [] {
        auto* t = new kor::CObjectHandlers;
        T::registerHandlers(*t);
        return t;
    }();
    if (kor::CObject::Creators.findNode(tag) == nullptr)
        kor::CErrorCodeInfo::release(kor::CObject::registerCreator(tag, &T::create, table));
    return table;
}

} // namespace kortest
