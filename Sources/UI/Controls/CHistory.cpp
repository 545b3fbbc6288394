// The undo history control: the client's labels and position mirrored into the
// list and the select button, and the requests that move the engine's position.
#include "UI/Controls/CHistory.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CValueList.h"

// Errors passed on from this file are tagged with this source name through thisSource.
KOR_ERROR_SOURCE("Sources/UI/Controls/CHistory")

namespace kor {

CObject* CHistory::create(const CObjectHandlers* handlers) {
    auto* history = new CHistory;
    history->setHandlers(handlers);
    return history;
}

void CHistory::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regEvent("history-change", &CHistory::_onHistoryChange);
    table.regEvent("redo-clicked", &CHistory::_onRedoClicked);
    table.regEvent("undo-clicked", &CHistory::_onUndoClicked);
}

// The three static handlers cast the object to CHistory and pass errors on without the object's
// name, unlike the rest of this file.
unsigned long CHistory::_onHistoryChange(CObject* object) {
    if (unsigned long err = static_cast<CHistory*>(object)->onHistoryChange())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CHistory::_onRedoClicked(CObject* object) {
    if (unsigned long err = static_cast<CHistory*>(object)->onRedoClicked())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CHistory::_onUndoClicked(CObject* object) {
    if (unsigned long err = static_cast<CHistory*>(object)->onUndoClicked())
        return thisSource.passOn(err);
    return 0;
}

CHistory::~CHistory() = default;

unsigned long CHistory::init() {
    if (unsigned long err = CView::init())
        return thisSource.at(getFullName()).passOn(err);
    // The client is found in init, before initChilds runs, so that initChilds can listen to it and
    // show its history.
    cptr<CAudioInterfaceClient*> found;
    if (unsigned long err = findObjectByAttr(found, CString("interface-client"), true))
        return thisSource.at(getFullName()).passOn(err);
    client = found;
    return 0;
}

unsigned long CHistory::initChilds() {
    if (unsigned long err = CView::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    // All four children are required and are looked up in the order redo, select, undo, list. The
    // first one missing raises an error, and the listen and the first display are skipped.
    redoButton = dynamic_cast<CView*>(findObjectInternal(CString(".button-redo")));
    if (redoButton == nullptr)
        return thisSource.at(getFullName()).raise(
            "@korstr_CHistory_initChilds_NoRedoButton Unable to locate 'redo' button.");
    selectButton = dynamic_cast<CView*>(findObjectInternal(CString(".button-select")));
    if (selectButton == nullptr)
        return thisSource.at(getFullName()).raise(
            "@korstr_CHistory_initChilds_NoSelectButton Unable to locate 'select' button.");
    undoButton = dynamic_cast<CView*>(findObjectInternal(CString(".button-undo")));
    if (undoButton == nullptr)
        return thisSource.at(getFullName()).raise(
            "@korstr_CHistory_initChilds_NoUndoButton Unable to locate 'undo' button.");
    historyList = dynamic_cast<CValueList*>(findObjectInternal(CString(".history-list")));
    if (historyList == nullptr)
        return thisSource.at(getFullName()).raise(
            "@korstr_CHistory_initChilds_NoHistoryList Unable to locate 'history list' container.");
    // The client's "undo-history-changed" arrives as this view's "history-change" event, which
    // goes to onHistoryChange.
    if (client != nullptr)
        listenObject(client->getFullName(), CString("undo-history-changed"), CString("history-change"));
    if (unsigned long err = onHistoryChange())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CHistory::onHistoryChange() {
    if (client == nullptr || historyList == nullptr || selectButton == nullptr)
        return 0;
    // Each call rebuilds the list: the count is set to 0, then the labels are added in the
    // client's order, so row i stands for history position i.
    const auto& labels = client->getUndoNames();
    auto& values = historyList->values;
    values.setItemCount(0);
    for (int i = 0; i < labels.getCount(); ++i)
        values.add(labels[i]);
    // The select button's "selected-item" is set only after the list is filled, because
    // updateUndoRedo reads it back and compares it with the new count.
    if (unsigned long err = selectButton->setAttribute(CString("selected-item"), client->getUndoPosition(), true))
        return thisSource.at(getFullName()).passOn(err);
    if (unsigned long err = updateUndoRedo())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CHistory::updateUndoRedo() {
    if (selectButton == nullptr || historyList == nullptr || redoButton == nullptr || undoButton == nullptr)
        return 0;
    // Example with 5 entries: selected 4 disables redo only, and selected 0 disables undo only.
    // With 1 entry at 0, both are disabled. With no entries, or a selection of -1, both are
    // disabled.
    const int sel = selectButton->getIntAttribute(CString("selected-item"), 0);
    const int n = historyList->values.getCount();
    const bool empty = n == 0 || sel == -1;
    if (unsigned long err = redoButton->setAttribute(CString("is-disabled"), empty || sel == n - 1 ? 1 : 0, true))
        return thisSource.at(getFullName()).passOn(err);
    if (unsigned long err = undoButton->setAttribute(CString("is-disabled"), empty || sel == 0 ? 1 : 0, true))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

void CHistory::moveInHistory(int delta) {
    if (client == nullptr || selectButton == nullptr)
        return;
    // The delta is applied to the position shown on the select button, not read from the client.
    // For example, selected 3 and undo ask for 2. The display changes only when the client
    // announces its new history.
    client->setUndoHistoryPos(selectButton->getIntAttribute(CString("selected-item"), 0) + delta);
}

unsigned long CHistory::onUndoClicked() {
    moveInHistory(-1);
    return 0;
}

unsigned long CHistory::onRedoClicked() {
    moveInHistory(+1);
    return 0;
}

unsigned long CHistory::onPopupResult(CMap<CString, CAttribute>& args) {
    const auto* node = args.findNode(CString("index"));
    int index = 0;
    // A missing or non-integer "index" asks for position 0.
    if (node == nullptr || !node->value.getInt(index))
        index = 0;
    // The select button is left unchanged here; it follows once the engine's
    // "undo-history-changed" arrives.
    if (client != nullptr)
        client->setUndoHistoryPos(index);
    return 0;
}

} // namespace kor
