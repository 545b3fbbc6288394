/*
 * Implements the three child objects that give a view its behaviour. Each factory creates the
 * object and attaches its handler table. Each initialisation step first runs the CObject step,
 * then casts the parent to CView and registers with it, and fails with an error when the parent is
 * not a view. States register under "state-name" in initChilds, commands under "on-event" in init,
 * and colour slots write "color" into the owner's colour table. States and commands undo their
 * registration in performRelease before the CObject release runs.
 */
#include "UI/Views/CViewState.h"

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/CView.h"

namespace kor {

namespace {
// Each class has its own error source, so an error carries that source together with the object's
// full name.
constexpr CErrorSource StateSource("Sources/UI/CViewState");
constexpr CErrorSource CommandSource("Sources/UI/CViewCommand");
constexpr CErrorSource SlotSource("Sources/UI/CViewColorSlot");
} // namespace

// --- State ---

CObject* CViewState::create(const CObjectHandlers* handlers) {
    auto* state = new CViewState;
    state->setHandlers(handlers);
    return state;
}

CViewState::~CViewState() = default;

unsigned long CViewState::initChilds() {
    if (unsigned long error = CObject::initChilds())
        return StateSource.at(m_fullName).passOn(error);
    // owner stays null when the parent is not a view, and performRelease then skips the
    // unregistration.
    owner = dynamic_cast<CView*>(getParent());
    if (owner == nullptr)
        return StateSource.at(m_fullName)
            .raise("@korstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
    stateName = getStringAttribute("state-name");
    // An empty name is rejected before registering, so the view never receives a state under an
    // empty key.
    if (stateName.empty())
        return StateSource.at(m_fullName).raise("@korstr_CViewState_initChilds_NoStateName State name is empty.");
    owner->addViewState(stateName, this);
    return 0;
}

void CViewState::performRelease() {
    if (owner != nullptr)
        owner->removeViewState(stateName);
    CObject::performRelease();
}

// --- Command ---

CObject* CViewCommand::create(const CObjectHandlers* handlers) {
    auto* command = new CViewCommand;
    command->setHandlers(handlers);
    return command;
}

CViewCommand::~CViewCommand() = default;

unsigned long CViewCommand::init() {
    if (unsigned long error = CObject::init())
        return CommandSource.at(m_fullName).passOn(error);
    owner = dynamic_cast<CView*>(getParent());
    if (owner == nullptr)
        return CommandSource.at(m_fullName)
            .raise("@korstr_CViewCommand_init_InvalidParent Parent object is not a view.");
    // The name is not kept: performRelease reads "on-event" again to unregister, passing this
    // along with it.
    owner->addViewCommand(getStringAttribute("on-event"), this);
    return 0;
}

void CViewCommand::performRelease() {
    if (owner != nullptr)
        owner->removeViewCommand(getStringAttribute("on-event", CString::EmptyString), this);
    CObject::performRelease();
}

// --- Colour slot ---

CObject* CViewColorSlot::create(const CObjectHandlers* handlers) {
    auto* slot = new CViewColorSlot;
    slot->setHandlers(handlers);
    return slot;
}

CViewColorSlot::~CViewColorSlot() = default;

unsigned long CViewColorSlot::init() {
    if (unsigned long error = CObject::init())
        return SlotSource.at(m_fullName).passOn(error);
    owner = dynamic_cast<CView*>(getParent());
    if (owner == nullptr)
        return SlotSource.at(m_fullName)
            .raise("@korstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
    // A missing "slot-index" yields slot 0. If kMaxIndex were 15, an index of 16 or of -1 fails,
    // and the message cites both numbers.
    const int slot = getIntAttribute("slot-index", 0);
    const CString color = getStringAttribute("color");
    if (slot < 0 || slot > CViewColors::kMaxIndex)
        return SlotSource.at(m_fullName)
            .raise("@korstr_CViewColorSlot_init_InvalidSlot Slot index %1 lies outside 0 to %2.", itos(slot),
                   itos(CViewColors::kMaxIndex));
    // A view without a colour table leaves the slot unapplied, and init still returns 0.
    if (CViewColors* table = owner->getColors())
        table->setSlotColor(slot, color);
    return 0;
}

} // namespace kor
