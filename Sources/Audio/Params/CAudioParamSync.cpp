/*
 * Implements the lock scopes of parameter operations. A root scope enters its sync object's region
 * when made and leaves it when destroyed, and only after leaving does it run the host
 * notifications that it and its nested scopes deferred to it. A nested scope just points at its
 * root.
 */
#include "Audio/Params/CAudioParamSync.h"

#include "Audio/Params/CAudioExtParamHostBridge.h"

namespace kor {

CAudioParamSync::CAudioParamSync(CAudioParamSync* parent, CSyncObject& object) : syncObject(&object) {
    if (parent == nullptr) {
        object.enter();
        return;
    }
    // getRoot gives the parent's root or the parent itself, so root always names a root, however
    // deep the nesting.
    root = parent->getRoot();
}

CAudioParamSync::CAudioParamSync(CSyncObject& object, std::try_to_lock_t) {
    if (object.tryEnter())
        syncObject = &object;
}

CAudioParamSync::~CAudioParamSync() {
    if (root != nullptr) {
        // Nothing is ever deferred to a nested scope; free what might be there.
        delete deferred;
        return;
    }
    // A try that failed holds no sync object, so there is nothing to leave.
    if (syncObject != nullptr)
        syncObject->leave();
    if (deferred != nullptr) {
        // A host callback may open new root scopes, even over this very object.
        for (int i = 0; i < deferred->getCount(); ++i) {
            const CDeferredEntry& entry = (*deferred)[i];
            entry.hostBridge->setAutomationValue(entry.index, entry.value);
        }
        delete deferred;
    }
}

void CAudioParamSync::deferAutomationValue(CAudioExtParamHostBridge* hostBridge, int index, double value) {
    CAudioParamSync* target = getRoot();
    if (target->deferred == nullptr)
        target->deferred = new CDeferredList;
    CDeferredList& list = *target->deferred;
    for (int i = list.getCount() - 1; i >= 0; --i) {
        if (list[i].hostBridge == hostBridge && list[i].index == index) {
            list[i].value = value;
            return;
        }
    }
    list.add(CDeferredEntry{hostBridge, index, value});
}

} // namespace kor
