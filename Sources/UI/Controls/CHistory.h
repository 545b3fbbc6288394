#pragma once
// kor::CHistory, class tag "ui:history": undo, redo and a pop-up list of the undo
// history that the editor end of the link keeps ("interface-client"). It holds no
// history of its own: the client's labels fill its value list ".history-list", the
// client's position is its select button's "selected-item", and undo, redo and a
// pop-up choice only ask the engine to move that position; the display changes
// when the engine's new history arrives ("undo-history-changed"). The undo and redo
// buttons are disabled at the ends.
#include "Core/Foundation/CMap.h"
#include "UI/Views/CView.h"

namespace kor {

class CAudioInterfaceClient;
class CValueList;

class CHistory : public CView {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onHistoryChange(CObject* object);
    static unsigned long _onRedoClicked(CObject* object);
    static unsigned long _onUndoClicked(CObject* object);

    ~CHistory() override;

    // The view's init, then the client named by "interface-client" (required).
    unsigned long init() override;
    // The three buttons and the list found, the client listened to, the history shown.
    unsigned long initChilds() override;
    // A pop-up row chosen: the engine is asked to move to its "index".
    unsigned long onPopupResult(CMap<CString, CAttribute>& args) override;

    // --- Own virtual operations, in slot order ---
    virtual unsigned long onHistoryChange();
    virtual unsigned long onRedoClicked();
    virtual unsigned long onUndoClicked();

    // Asks the engine for the position "selected-item" + delta (not checked here).
    void moveInHistory(int delta);
    // Disables undo at the first entry and redo at the last one (both when empty).
    unsigned long updateUndoRedo();

    // --- Fields: not owned (children in the view tree; the client elsewhere) ---
    CView* undoButton = nullptr;
    CView* selectButton = nullptr;
    CView* redoButton = nullptr;
    CValueList* historyList = nullptr;
    CAudioInterfaceClient* client = nullptr;

protected:
    CHistory() = default;
};

} // namespace kor
