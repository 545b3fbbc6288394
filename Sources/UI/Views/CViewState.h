#pragma once
// The child objects through which a description gives a view its behaviour. Each
// registers with its parent view while it initialises and, for states and
// commands, unregisters when it is released; what the registration means is the
// view's business (its state layer keeps states and commands, its colour table the
// slot colour names). Their attributes are read once, at initialisation.
// - kor::CViewState ("ui:view-state"): declares the state "state-name"; its other
//   attributes are the view's attributes while the state is active.
// - kor::CViewCommand ("ui:view-command"): a command bound to the view's event "on-event".
// - kor::CViewColorSlot ("ui:view-color-slot"): the colour name "color" of the slot
//   "slot-index" of the view's colour table.
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CView;

class CViewState : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    ~CViewState() override;
    unsigned long initChilds() override;
    void performRelease() override;

    CString stateName;
    CView* owner = nullptr;

protected:
    CViewState() = default;
};

class CViewCommand : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    ~CViewCommand() override;
    unsigned long init() override;
    void performRelease() override;

    CView* owner = nullptr;

protected:
    CViewCommand() = default;
};

class CViewColorSlot : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    ~CViewColorSlot() override;
    unsigned long init() override;

    CView* owner = nullptr;

protected:
    CViewColorSlot() = default;
};

} // namespace kor
