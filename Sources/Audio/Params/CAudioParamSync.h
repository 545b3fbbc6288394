#pragma once
// The lock scope of every parameter operation. A root scope (no parent) enters its
// sync object's region for its whole life; a nested scope (with a parent) enters
// nothing and runs under the lock its root holds. Work that must not run while the
// lock is held (telling the host about automation values) is deferred to the root
// and runs when the root ends, after its region has been left.
//
// Scopes live on the stack and nest: a nested scope must end before its root.
#include <cstdint>
#include <mutex>

#include "Audio/Params/CSyncObject.h"
#include "Core/Foundation/CArray.h"

namespace kor {

class CAudioExtParamHostBridge;

class CAudioParamSync {
public:
    // One deferred host notification.
    struct CDeferredEntry {
        CAudioExtParamHostBridge* hostBridge;
        int32_t index;
        double value;
    };
    // Two entries inline; the list moves to a pool block beyond that.
    typedef CArray<CDeferredEntry, 32> CDeferredList;

    // parent null: a root scope that enters object's region before returning.
    CAudioParamSync(CAudioParamSync* parent, CSyncObject& object);
    // A root scope that enters object's region only when it is free (a thread
    // that must not wait, the render thread): owns() tells whether it did. One
    // that did not holds nothing, and nothing may be done or deferred in it.
    CAudioParamSync(CSyncObject& object, std::try_to_lock_t);
    // A root leaves its region, then calls setAutomationValue for each deferred
    // entry in order; a nested scope only frees what it holds.
    ~CAudioParamSync();
    CAudioParamSync(const CAudioParamSync&) = delete;
    CAudioParamSync& operator=(const CAudioParamSync&) = delete;

    bool isRoot() const { return root == nullptr; }
    // False only for a try that found the region held.
    bool owns() const { return syncObject != nullptr; }
    // The root of the chain: this scope when it is a root.
    CAudioParamSync* getRoot() { return root != nullptr ? root : this; }

    // Defers a host notification to the root: replaces the value of the entry with
    // the same bridge and index (searching from the last), else appends one.
    void deferAutomationValue(CAudioExtParamHostBridge* hostBridge, int index, double value);

    // Null for a root; never points to a nested scope.
    CAudioParamSync* root = nullptr;
    CSyncObject* syncObject = nullptr;
    // Null until work is first deferred.
    CDeferredList* deferred = nullptr;
};

} // namespace kor
