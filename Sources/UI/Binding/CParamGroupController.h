#pragma once
// kor::CParamGroupController, class tag "ui:param-group-controller": the two
// whole-group edits of the editor over a set of parameter bridges: "copy-group"
// copies their values from the active channel group to the group named by the
// event's "text" (the number behind its last ";", counted from 1), "reset-group"
// resets them in the active group to their defaults. Each edit is one undo step
// of the engine ("Group A to B copy", "Group A reset"; with a "title" T,
// "Group A to B copy (T)" and "T (A) reset"), unless "is-undo-disabled" is set.
// The active group follows the "group-selector"'s "group-change".
//
// The bridges are named by the children, in order: "bridge", the path of a
// bridge resolved from the child, or else "object", the path of another
// controller (resolved from this one) whose bridges are appended. A child naming
// nothing usable adds nothing.
//
// A copy to a group that the engine does not have (at or beyond its group count,
// itself held to the channel groups a description may announce) does nothing and
// makes no undo step.
//
// Main thread only; no lock.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CObject.h"

namespace kor {

class CAudioInterfaceClient;
class CParamBridge;
class CParamGroupSelector;

class CParamGroupController : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onGroupChange(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onCopyGroup(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onResetGroup(CObject* object);

    ~CParamGroupController() override;
    // Resolves the client and the selector, takes the selector's group, follows
    // it and collects the bridges from the children.
    unsigned long initChilds() override;

    // --- Added virtual operations ---
    virtual unsigned long onGroupChange(CMap<CString, CAttribute>& args);
    virtual unsigned long onCopyGroup(CMap<CString, CAttribute>& args);
    virtual unsigned long onResetGroup();

    // Not owned.
    CAudioInterfaceClient* interfaceClient = nullptr;
    // Not owned.
    CParamGroupSelector* groupSelector = nullptr;
    // The bridges copy and reset act on, in order; not owned.
    CArray<CParamBridge*, 64> bridges;
    int32_t currentGroup = 0;
    bool undoDisabled = false;

protected:
    CParamGroupController() = default;

private:
    // Opens the step's record unless undo is disabled; -1 for none.
    int openStep(const CString& name);
    void closeStep(int undoId);
};

} // namespace kor
