#pragma once
// The bridge of a view that shows the shared user banks (CSharedBankStore): while
// attached to the item's store it turns every write of the item, by any editor of
// the process (the view's own included), into the owner's event
// "shared-banks-update", posted through the owner's event bridge. So the owner
// reloads later, on the user-interface thread, after the writer's handler has
// finished, never inside another handler of its own.
//
// The owner sets itself with attach and detaches in its releaseBridges, so that a
// closed editor receives no more notices.
#include "Audio/Presets/CSharedBankStore.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Text/CString.h"

namespace kor {

template <class T> class CSharedBanksBridge : public CApplicationDataBridge<T> {
public:
    CSharedBanksBridge() = default;
    ~CSharedBanksBridge() override { this->setBridgeBase(nullptr, nullptr); }

    // Attaches to the item of the store chosen by isGlobal, for owner. An empty
    // item name, or no store, attaches nothing.
    void attach(T* owner, bool isGlobal, const CString& itemName) {
        this->m_owner = owner;
        CApplicationData* store = CSharedBankStore::getStore(isGlobal);
        if (store == nullptr || itemName.empty())
            return;
        this->setBridgeBase(store, &itemName);
    }
    void detach() { this->setBridgeBase(nullptr, nullptr); }

    // Called by the store, on the writer's thread, with the store's bridge lock
    // held: only posts the owner's event. The writer is not looked at.
    void onEvent(const CBridgeEventData*) override {
        if (this->m_owner == nullptr)
            return;
        CMap<CString, CAttribute> args;
        static_cast<CObject*>(this->m_owner)->runEventBridged(CString(), CString("shared-banks-update"), args);
    }
};

} // namespace kor
