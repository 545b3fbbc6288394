#pragma once
// kor::CUIParamGroupUndo: makes the changes that one gesture writes through many
// user-interface parameters one undo step of the engine, named after what really
// changed. A plain member of its owner (the control surface), not an object of the
// tree.
//
// After setInterfaceClient there is always exactly one engine-side undo record
// open, the current one (empty name, combine id -1). Each ui-param a gesture is
// about to write is registered: its bridge records its changes into the current
// record. Each end of a gesture (submit, submitCancelled, startCombining) closes
// the record under a name built from the visual names of the changed parameters
// and the names of their channel groups, or discards it when nothing changed,
// detaches every bridge and opens the next record (combinable after
// startCombining, so that wheel steps may merge in the engine's history).
//
// The name: when the first group (smallest group name) holds exactly one visual
// name, "<name> change (<group>)"; otherwise the given name (or, when empty, the
// first visual name + " change") followed by " (<group>)" for every group in
// order.
//
// Without an interface client nothing is sent and the undo data id stays -1. The
// destructor sends nothing: a record still open stays open at the engine end.
// Main thread only; no lock.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioInterfaceClient;
class CUIParam;

class CUIParamGroupUndo {
public:
    typedef CStructArray<CString, 64> CNameList;

    CUIParamGroupUndo() = default;
    CUIParamGroupUndo(const CUIParamGroupUndo&) = delete;
    CUIParamGroupUndo& operator=(const CUIParamGroupUndo&) = delete;

    // Stores the client and opens the first record; returns its id.
    int setInterfaceClient(CAudioInterfaceClient* client);
    // Lets the ui-param's bridge record into the current record. A ui-param without
    // a bridge, or one registered already, is ignored.
    void registerParamChange(CUIParam* param);
    // Ends the step under a name derived from name; returns the next record's id.
    int submit(const CString& name);
    // Ends the step without an undo step (the changes stay applied); returns the
    // next record's id.
    int submitCancelled();
    // Ends the step as submit with an empty name does and opens the next record as
    // a combinable one; returns its id.
    int startCombining();
    // Opens a record and makes it current without closing the current one (for use
    // when none is open); returns its id.
    int restart(bool combinable);
    // Detaches every registered bridge and forgets the registered ui-params.
    void clearParams();
    // The visual name of the i-th registered ui-param's parameter.
    CString getVisualName(int i);

    // The steps of submit.
    // Adds the i-th registered ui-param's visual name to the changed names of its
    // group when its bridge sent a change since it joined the record.
    void processParam(int i);
    // The step's name from the changed names (see above).
    CString getRealUndoName(const CString& name);
    // Closes the current record under getRealUndoName(name) when something
    // changed, else discards it.
    void submitUndoData(const CString& name);

    // Registered since the current record was opened, each once; not owned.
    CArray<CUIParam*, 64> params;
    // Not owned.
    CAudioInterfaceClient* interfaceClient = nullptr;
    // Group name to the distinct visual names changed in it, in order of first
    // appearance; built while a step is submitted.
    CMap<CString, CNameList> changedNames;
    // The current record; -1 for none.
    int32_t undoDataId = -1;

private:
    // Steps 1 to 3 of every end: empties the changed names, closes or discards
    // the current record, detaches the bridges.
    void finishStep(const CString& name, bool cancelled);
};

} // namespace kor
