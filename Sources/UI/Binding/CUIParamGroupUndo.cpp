/*
 * Every end of a step (submit, submitCancelled, startCombining) runs finishStep and then restart,
 * so one record is replaced by the next in a single call. registerParamChange gives a bridge the
 * current record's id, and clearParams sets it back to -1. The changed names are gathered only
 * while a step is being finished.
 */
#include "UI/Binding/CUIParamGroupUndo.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"

namespace kor {

namespace {

// Equal when both hold the same character codes, whatever their widths.
bool sameText(const CString& a, const CString& b) {
    // Comparing lengths first keeps the loop's charAt calls inside both strings.
    if (a.length() != b.length())
        return false;
    for (int i = 0; i < a.length(); ++i)
        if (a.charAt(i) != b.charAt(i))
            return false;
    return true;
}

} // namespace

int CUIParamGroupUndo::setInterfaceClient(CAudioInterfaceClient* client) {
    interfaceClient = client;
    // Opens a record without closing one that is already open; with a null client the id becomes
    // -1.
    return restart(false);
}

int CUIParamGroupUndo::restart(bool combinable) {
    undoDataId = interfaceClient != nullptr ? interfaceClient->createUndoData(CString::EmptyString, combinable, -1)
                                            : -1;
    return undoDataId;
}

void CUIParamGroupUndo::registerParamChange(CUIParam* param) {
    if (param == nullptr || param->bridge == nullptr)
        return;
    for (int i = 0; i < params.getCount(); ++i)
        if (params[i] == param)
            return;
    params.add(param);
    // The bridge takes the id that is current at registration, and the duplicate check above means
    // it is set only once per record.
    param->bridge->setUndoDataId(undoDataId);
}

void CUIParamGroupUndo::clearParams() {
    for (int i = 0; i < params.getCount(); ++i)
        if (params[i]->bridge != nullptr)
            params[i]->bridge->setUndoDataId(-1);
    // Bridges are reset to -1 before the list is emptied, so no bridge still points at a closed
    // record.
    params.setItemCount(0);
}

CString CUIParamGroupUndo::getVisualName(int i) {
    if (i < 0 || i >= params.getCount() || params[i]->bridge == nullptr)
        return CString();
    const CAudioParamInfo* info = params[i]->bridge->getParamInfo();
    return info != nullptr ? info->visualName : CString();
}

void CUIParamGroupUndo::processParam(int i) {
    if (i < 0 || i >= params.getCount() || interfaceClient == nullptr)
        return;
    CUIParam* param = params[i];
    if (param->bridge == nullptr || !param->bridge->getHasChanged())
        return;
    const CString name = getVisualName(i);
    // A parameter without a description adds an empty visual name, and sameText treats two empty
    // names as equal.
    CNameList& names = changedNames.insertNode(interfaceClient->getGroupName(param->group))->value;
    for (int n = 0; n < names.getCount(); ++n)
        if (sameText(names[n], name))
            return;
    names.add(name);
}

CString CUIParamGroupUndo::getRealUndoName(const CString& name) {
    const auto* first = changedNames.getFirstNode();
    if (first == nullptr)
        return name;
    // When the first group holds one name, only that group is named. For A{"Cutoff"} and B{"Gain"}
    // the result is "Cutoff change (A)".
    if (first->value.getCount() == 1) {
        CString result(first->value[0]);
        result.append(" change (");
        result.append(first->key);
        result.append(")");
        return result;
    }
    CString result(name);
    // With an empty name, A{"Cutoff","Res"} and B{"Gain"} give "Cutoff change (A) (B)".
    if (result.empty() && first->value.getCount() > 0) {
        result = first->value[0];
        result.append(" change");
    }
    for (const auto* group = first; group != nullptr; group = changedNames.getNextNode(group)) {
        result.append(" (");
        result.append(group->key);
        result.append(")");
    }
    return result;
}

void CUIParamGroupUndo::submitUndoData(const CString& name) {
    if (interfaceClient == nullptr)
        return;
    if (changedNames.getCount() > 0)
        interfaceClient->submitUndoData(undoDataId, getRealUndoName(name));
    else
        interfaceClient->removeUndoData(undoDataId);
}

void CUIParamGroupUndo::finishStep(const CString& name, bool cancelled) {
    // Cleared first, so the name is built only from this step's changes.
    changedNames.clear();
    if (undoDataId != -1) {
        // A cancelled step gathers no names, so submitUndoData discards the record.
        if (!cancelled)
            for (int i = 0; i < params.getCount(); ++i)
                processParam(i);
        submitUndoData(name);
        undoDataId = -1;
    }
    // Runs even when no record was open, so the bridges are detached in every case.
    clearParams();
}

int CUIParamGroupUndo::submit(const CString& name) {
    finishStep(name, false);
    return restart(false);
}

int CUIParamGroupUndo::submitCancelled() {
    finishStep(CString::EmptyString, true);
    return restart(false);
}

int CUIParamGroupUndo::startCombining() {
    finishStep(CString::EmptyString, false);
    return restart(true);
}

} // namespace kor
