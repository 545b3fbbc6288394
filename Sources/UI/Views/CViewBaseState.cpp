/*
 * Gives a view named states, commands bound to its events, and eased transitions between
 * appearances. setState and unsetState change the active names and call parseState. parseState
 * merges the saved own values with the attributes of the declared active states. It hands opacity,
 * width and height to simple transitions and the colour state and image-set range to the morph,
 * and sets every other attribute at once. A transition that does not end at once makes the view
 * listen to the window's "render" as "timer"; onTimer advances it against the shared clock Time.
 * Once all have ended, onTimer runs the "state-ready" commands and stops listening. Calls that may
 * run commands or attribute handlers are wrapped in a CLifeGuard, and once the guard reports the
 * view gone the code reads no more members.
 */
#include "UI/Views/CViewBaseState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Core/Services/CSharedAttribute.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CViewBaseState")

namespace kor {

// Shared by every view: start, end and step times are all read from it, so within one pass every
// transition sees the same moment.
double CViewBaseState::Time = 0.0;

namespace {

// An attribute's value as text (a pointer value reads as the empty text).
CString textOf(const CAttribute& value) {
    const CString* text = value.getString();
    return text != nullptr ? *text : CString();
}

bool endsWithPercent(const CString& text) {
    return !text.empty() && text.charAt(text.length() - 1) == '%';
}

// A number of an attribute text: a trailing "%" is dropped; what does not read
// as a decimal number is 0.
double numberOf(const CString& text) {
    // Example: "50%" gives 50, "12.5" gives 12.5, "abc" gives 0.
    if (endsWithPercent(text))
        return text.substr(0, text.length() - 1).getDouble(0.0);
    return text.getDouble(0.0);
}

// An attribute of an object as a number; 0 when the object does not have it.
double attributeNumber(const CObject* object, const char* name) {
    const CAttribute* value = object->getAttribute(name);
    return value != nullptr ? numberOf(textOf(*value)) : 0.0;
}

// A command's attribute: its text, or fallback when the command does not have it.
CString commandText(const CObject* command, const char* name, const char* fallback = "") {
    const CAttribute* value = command->getAttribute(name);
    return value != nullptr ? textOf(*value) : CString(fallback);
}

// The blank-separated names of a list, empty items skipped.
void splitNames(const CString& names, CStructArray<CString, 32>& out) {
    names.split(out, ' ', true);
}

// The object model keeps an object's name and path among its attributes; they
// say which object declared a state, not what the state shows, and a view that
// took them over would carry the state object's path as its own "full-name".
bool isIdentity(const CString& attribute) {
    return attribute.equalsText("name") || attribute.equalsText("full-name");
}

// The eased share of a step at p (0 to 1): a half sine wave from 0 to 1.
double easedShare(double p) {
    // Example: p 0 gives 0, p 0.25 gives about 0.146, p 0.5 gives 0.5, p 1 gives 1.
    return (std::sin(p * std::numbers::pi - std::numbers::pi / 2.0) + 1.0) * 0.5;
}

} // namespace

// Guards live on callers' stacks after the view is gone; marking them lets each caller test gone()
// instead of reading freed members, and a marked guard no longer writes back into lifeGuards when
// it is destroyed.
CViewBaseState::~CViewBaseState() {
    // Every caller still on the stack learns that the view is gone.
    for (CLifeGuard* guard = lifeGuards; guard != nullptr; guard = guard->m_outer)
        guard->m_gone = true;
    lifeGuards = nullptr;
}

// A failure passed on from a call that may have released the view: with the
// view's path while it exists, without once it is gone.
#define KOR_PASS_ON(life, error)                                                                             \
    ((life).gone() ? thisSource.passOn(error) : thisSource.at(m_fullName).passOn(error))

// --- Initialisation ---

unsigned long CViewBaseState::init() {
    if (unsigned long error = CViewBasePlacement::init())
        return thisSource.at(m_fullName).passOn(error);
    // The own appearance has the empty key; giving from, to and pending that same appearance makes
    // from.key equal to.key, the condition under which advanceMorphTransition ends the morph.
    baseState.key = CString();
    baseState.colorState = getStringAttribute("color-state");
    baseState.imageSetRange = getStringAttribute("image-set-range");
    morph.from = baseState;
    morph.to = baseState;
    morph.pending = baseState;
    return 0;
}

unsigned long CViewBaseState::initChilds() {
    if (unsigned long error = CViewBasePlacement::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    // parseState returns at once before StateChildsDone, so this is the first application of the
    // states; it is not immediate, so declared durations already animate it.
    if (unsigned long error = parseState(false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Events ---

unsigned long CViewBaseState::onSetState(CMap<CString, CAttribute>& args) {
    // insertNode adds an empty "state" entry to args when the sender gave none; the empty names
    // then make setState return 0 without re-applying.
    const CString names = textOf(args.insertNode("state")->value);
    // Made before the call so the failure carries the view's path only while the view still
    // exists.
    const CLifeGuard life(this);
    if (unsigned long error = setState(names, false))
        return KOR_PASS_ON(life, error);
    return 0;
}

unsigned long CViewBaseState::onUnsetState(CMap<CString, CAttribute>& args) {
    const CString names = textOf(args.insertNode("state")->value);
    const CLifeGuard life(this);
    if (unsigned long error = unsetState(names, false))
        return KOR_PASS_ON(life, error);
    return 0;
}

unsigned long CViewBaseState::_onSetState(CObject* object, CMap<CString, CAttribute>& args) {
    // The static handlers treat the object as a CViewBaseState; the guard is on the view itself
    // because the virtual handler may destroy it.
    auto* view = static_cast<CViewBaseState*>(object);
    const CLifeGuard life(view);
    if (unsigned long error = view->onSetState(args))
        return life.gone() ? thisSource.passOn(error) : thisSource.at(view->m_fullName).passOn(error);
    return 0;
}

unsigned long CViewBaseState::_onTimer(CObject* object) {
    auto* view = static_cast<CViewBaseState*>(object);
    const CLifeGuard life(view);
    if (unsigned long error = view->onTimer())
        return life.gone() ? thisSource.passOn(error) : thisSource.at(view->m_fullName).passOn(error);
    return 0;
}

unsigned long CViewBaseState::_onUnsetState(CObject* object, CMap<CString, CAttribute>& args) {
    auto* view = static_cast<CViewBaseState*>(object);
    const CLifeGuard life(view);
    if (unsigned long error = view->onUnsetState(args))
        return life.gone() ? thisSource.passOn(error) : thisSource.at(view->m_fullName).passOn(error);
    return 0;
}

// --- States ---

unsigned long CViewBaseState::setState(const CString& names, bool immediate) {
    // An empty text changes nothing and skips the re-application.
    if (names.empty())
        return 0;
    CStructArray<CString, 32> list;
    splitNames(names, list);
    for (int i = 0; i < list.getCount(); ++i)
        activeStates.insertNode(list[i])->value = true;
    const CLifeGuard life(this);
    if (unsigned long error = parseState(immediate))
        return KOR_PASS_ON(life, error);
    return 0;
}

unsigned long CViewBaseState::unsetState(const CString& names, bool immediate) {
    if (names.empty())
        return 0;
    CStructArray<CString, 32> list;
    splitNames(names, list);
    for (int i = 0; i < list.getCount(); ++i)
        activeStates.remove(list[i]);
    const CLifeGuard life(this);
    if (unsigned long error = parseState(immediate))
        return KOR_PASS_ON(life, error);
    return 0;
}

unsigned long CViewBaseState::toggleState(const CString& name, bool immediate) {
    if (name.empty())
        return 0;
    const CLifeGuard life(this);
    // Exactly one of the two runs, and it re-applies the states itself.
    const unsigned long error = isStateActive(name) ? unsetState(name, immediate) : setState(name, immediate);
    if (error)
        return KOR_PASS_ON(life, error);
    return 0;
}

void CViewBaseState::addViewState(const CString& stateName, CObject* stateObject) {
    declaredStates.insertNode(stateName)->value = stateObject;
    for (const auto& attribute : stateObject->getAttributes()) {
        if (isIdentity(attribute.key) || attribute.key.equalsText("state-name"))
            continue;
        // The saved text is the view's value at declaration time; a later declaration with the
        // same attribute saves the value of that moment again over the earlier one.
        savedAttributes.insertNode(attribute.key)->value.setString(getStringAttribute(attribute.key));
    }
}

void CViewBaseState::removeViewState(const CString& stateName) {
    // savedAttributes keeps the own values, so the next parseState still restores what the
    // withdrawn state overrode.
    declaredStates.remove(stateName);
}

unsigned long CViewBaseState::parseState(bool immediate) {
    // Before the children are done nothing is applied; initChilds makes the first call once they
    // are.
    if (getState() < StateChildsDone)
        return 0;
    // Starts from the saved own values, so an attribute that no active state sets goes back to the
    // view's own value.
    CMap<CString, CAttribute> merged(savedAttributes);
    // insertNode adds an empty entry to savedAttributes when there is none, read as 0; merged was
    // copied before, so this pass does not apply it.
    double duration = numberOf(textOf(savedAttributes.insertNode("duration")->value));
    double morphDuration = numberOf(textOf(savedAttributes.insertNode("morph-duration")->value));

    CString key;
    // Active names come in ascending order: with "hover" and "pushed" active the key is "hover
    // pushed", and pushed's value of a shared attribute wins.
    for (const auto& active : activeStates) {
        if (!key.empty())
            key.append(" ");
        key.append(active.key);
        const auto* declared = declaredStates.findNode(active.key);
        if (declared == nullptr)
            continue;
        const CObject* state = declared->value;
        // Each declared active state replaces both durations, with 0 when it has none, so the last
        // declared active name decides them.
        duration = attributeNumber(state, "duration");
        morphDuration = attributeNumber(state, "morph-duration");
        for (const auto& attribute : state->getAttributes()) {
            if (isIdentity(attribute.key))
                continue;
            if (attribute.key.equalsText("color-state")) {
                const CString value = textOf(attribute.value);
                CAttribute& colorState = merged.insertNode(attribute.key)->value;
                // Example: saved "", hover "h", pushed "p" give "hp"; pushed "/p" drops what came
                // before and gives "p".
                if (!value.empty() && value.charAt(0) == '/') {
                    colorState.setString(value.substr(1, -1));
                } else {
                    CString joined = textOf(colorState);
                    joined.append(value);
                    colorState.setString(joined);
                }
                continue;
            }
            merged.insertNode(attribute.key)->value = attribute.value;
        }
    }
    // immediate only zeroes the durations; the transitions still start and end through the same
    // path.
    if (immediate)
        duration = morphDuration = 0.0;

    // Based on the shown appearance: when merged has no colour state or image-set range, those
    // keep their current values, and without either no morph starts.
    CMorphState appearance = morph.from;
    appearance.key = key;
    bool morphs = false;
    // A handler, a bound object or "state-ready" may release the view meanwhile.
    const CLifeGuard life(this);
    // Applied in merged's key order; the first failure stops the loop and leaves later attributes
    // and the morph unapplied.
    for (const auto& attribute : merged) {
        const CString value = textOf(attribute.value);
        unsigned long error = 0;
        if (attribute.key.equalsText("color-state")) {
            appearance.colorState = value;
            morphs = true;
        } else if (attribute.key.equalsText("image-set-range")) {
            appearance.imageSetRange = value;
            morphs = true;
        } else if (attribute.key.equalsText("opacity")) {
            error = startSimpleTransition(simple.opacity, attribute.key, value, duration);
        } else if (attribute.key.equalsText("width")) {
            error = startSimpleTransition(simple.width, attribute.key, value, duration);
        } else if (attribute.key.equalsText("height")) {
            error = startSimpleTransition(simple.height, attribute.key, value, duration);
        } else {
            error = setAttribute(attribute.key, value, true);
        }
        if (error)
            return KOR_PASS_ON(life, error);
        // A handler released the view: none of its members may be read any more.
        if (life.gone())
            return 0;
    }
    // The morph starts only after every attribute is set, and only when the appearance took part
    // in the merge.
    if (morphs) {
        if (unsigned long error = startMorphTransition(appearance, morphDuration))
            return KOR_PASS_ON(life, error);
    }
    return 0;
}

// --- Commands ---

void CViewBaseState::addViewCommand(const CString& eventName, CObject* commandObject) {
    // addUnique keeps one binding per command object and event; binding order is run order.
    commands.insertNode(eventName)->value.addUnique(commandObject);
}

void CViewBaseState::removeViewCommand(const CString& eventName, CObject* commandObject) {
    auto* node = commands.findNode(eventName);
    if (node == nullptr)
        return;
    CArray<CObject*, 32>& list = node->value;
    for (int i = 0; i < list.getCount(); ++i) {
        if (list[i] == commandObject) {
            list.removeAt(i);
            break;
        }
    }
    // An event left without commands loses its entry, so runCommand returns at once for it.
    if (list.getCount() == 0)
        commands.deleteNode(node);
}

unsigned long CViewBaseState::runCommand(const CString& eventName, const CMap<CString, CAttribute>* params) {
    const auto* node = commands.findNode(eventName);
    if (node == nullptr)
        return 0;
    // A command may bind or unbind commands, release objects that hold them or
    // release the view itself: the run walks a copy, skips a command that is no
    // longer bound (the object ids tell a command from a new one made at the same
    // address) and ends when the view has gone.
    const CArray<CObject*, 32> bound = node->value;
    CArray<int32_t, 32> ids;
    for (int i = 0; i < bound.getCount(); ++i)
        ids.add(bound[i]->getObjectId());
    const CString event = eventName;
    const CLifeGuard life(this);
    for (int i = 0; i < bound.getCount(); ++i) {
        // Looked up anew each time: a command may have deleted the event's entry, and then the
        // rest of the copy is not run.
        const auto* current = commands.findNode(event);
        if (current == nullptr)
            break;
        bool stillBound = false;
        for (int j = 0; j < current->value.getCount() && !stillBound; ++j)
            stillBound = current->value[j] == bound[i];
        if (!stillBound || bound[i]->getObjectId() != ids[i])
            continue;
        // runOneCommand gets this guard so its checks follow the same view.
        if (unsigned long error = runOneCommand(bound[i], params, life))
            return KOR_PASS_ON(life, error);
        if (life.gone())
            return 0;
    }
    return 0;
}

unsigned long CViewBaseState::runOneCommand(CObject* command, const CMap<CString, CAttribute>* params,
                                            const CLifeGuard& life) {
    // While any morph or simple transition runs, a command with either condition does nothing; a
    // command without conditions still runs.
    const bool animating = isMorphRunning || isSimpleRunning;
    const CString conditionSet = commandText(command, "condition-state-set");
    // The whole condition text is looked up as one state name.
    if (!conditionSet.empty() && (!isStateActive(conditionSet) || animating))
        return 0;
    const CString conditionUnset = commandText(command, "condition-state-unset");
    if (!conditionUnset.empty() && (isStateActive(conditionUnset) || animating))
        return 0;

    // Every text is read before the first step runs: a step may release the
    // command object (and its view, which the guard tells).
    const CString eventName = commandText(command, "run-event");
    const CString targetPath = commandText(command, "run-event-target");
    const CString stateTargetPath = commandText(command, "state-target", ".");
    const CString setNames = commandText(command, "set-state");
    const CString unsetNames = commandText(command, "unset-state");
    const CString toggleName = commandText(command, "toggle-state");
    const CString toggleAttribute = commandText(command, "toggle-attr");
    const CString toggleTargetPath = commandText(command, "toggle-attr-target", ".");
    const CString resetPath = commandText(command, "reset-shared-attr");

    if (!eventName.empty()) {
        CMap<CString, CAttribute> eventParams;
        const CString paramsPath = commandText(command, "run-event-params");
        // A params object takes precedence: its attributes are sent minus its "name".
        const CObject* paramsObject = paramsPath.empty() ? nullptr : command->findObjectInternal(paramsPath);
        if (paramsObject != nullptr) {
            eventParams = paramsObject->getAttributes();
            eventParams.remove("name");
        } else if (params != nullptr) {
            CStructArray<CString, 32> names;
            // Only listed names that the caller's params contain are forwarded; with null params
            // nothing is.
            splitNames(commandText(command, "run-event-forward-params"), names);
            for (int i = 0; i < names.getCount(); ++i)
                if (const auto* param = params->findNode(names[i]))
                    eventParams.insertNode(names[i])->value = param->value;
        }
        CObject* target = targetPath.empty() ? nullptr : findObjectInternal(targetPath);
        // A missing or empty target is echoed with the view's path and is not an error: the state
        // steps still run.
        if (target == nullptr) {
            std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "Target not found: '%s'",
                          targetPath.convertToASCII().c_str());
            echoText(EchoStrBuf1, m_fullName);
        } else if (unsigned long error = target->runEvent(eventName, eventParams)) {
            return KOR_PASS_ON(life, error);
        }
        if (life.gone())
            return 0;
    }

    // Each state step runs on the view found at "state-target" when it runs.
    auto changeStates = [&](const CString& names, unsigned long (CViewBaseState::*change)(const CString&, bool))
        -> unsigned long {
        if (names.empty())
            return 0;
        // A target that is not a state view is skipped without an error.
        auto* target = dynamic_cast<CViewBaseState*>(findObjectInternal(stateTargetPath));
        if (target == nullptr)
            return 0;
        if (unsigned long error = (target->*change)(names, false))
            return KOR_PASS_ON(life, error);
        return 0;
    };
    // Once the view is gone the step returns its error, or 0, and the later steps do not run.
    if (unsigned long error = changeStates(setNames, &CViewBaseState::setState); error || life.gone())
        return error;
    if (unsigned long error = changeStates(unsetNames, &CViewBaseState::unsetState); error || life.gone())
        return error;
    if (unsigned long error = changeStates(toggleName, &CViewBaseState::toggleState); error || life.gone())
        return error;

    if (!toggleAttribute.empty()) {
        CObject* target = toggleTargetPath.empty() ? nullptr : findObjectInternal(toggleTargetPath);
        // Unlike state-target, a toggle-attr target that is not found falls back to this view.
        if (target == nullptr)
            target = this;
        const bool value = target->getBoolAttribute(toggleAttribute, false);
        // Example: a missing attribute reads as false and becomes 1; a true one becomes 0.
        if (unsigned long error = target->setAttribute(toggleAttribute, value ? 0 : 1, true))
            return KOR_PASS_ON(life, error);
        if (life.gone())
            return 0;
    }

    if (!resetPath.empty()) {
        // Anything at the path that is not a CSharedAttribute is ignored; this is the last step,
        // so no guard check follows.
        if (auto* shared = dynamic_cast<CSharedAttribute*>(findObjectInternal(resetPath))) {
            const CString defaultValue = shared->getStringAttribute("def-value");
            if (unsigned long error = shared->setValue(defaultValue))
                return KOR_PASS_ON(life, error);
        }
    }
    return 0;
}

// --- Transitions ---

unsigned long CViewBaseState::startSimpleTransition(CSimpleTransition& transition, const CString& name,
                                                    const CString& target, double duration) {
    // A restart eases from the attribute's value as it is now, so an interrupted ease goes on from
    // what is shown.
    transition.name = name;
    transition.finished = 0;
    transition.start = Time;
    transition.end = Time + duration;
    const CString current = getStringAttribute(name);
    transition.percent = endsWithPercent(current) ? 1 : 0;
    transition.targetPercent = endsWithPercent(target) ? 1 : 0;
    transition.from = numberOf(current);
    transition.to = numberOf(target);
    // A value and a percentage cannot be interpolated: the target is held in its
    // own unit for the duration.
    if (transition.percent != transition.targetPercent) {
        // Example: current "50%" and target "200" give from 200 without "%", so 200 holds from the
        // first tick.
        transition.from = transition.to;
        transition.percent = transition.targetPercent;
    }
    isSimpleRunning = 1;
    const CLifeGuard life(this);
    // Applies the first value at once and recomputes isSimpleRunning over all three transitions.
    if (unsigned long error = advanceSimpleTransitions())
        return KOR_PASS_ON(life, error);
    if (life.gone())
        return 0;
    if (unsigned long error = finishStart(isSimpleRunning != 0))
        return KOR_PASS_ON(life, error);
    return 0;
}

unsigned long CViewBaseState::advanceSimpleTransition(CSimpleTransition& transition, bool& running) {
    if (transition.finished)
        return 0;
    // Example: from 0 to 1 over 0.4 s started at Time 10; at 10.1 p is 0.25 and the value about
    // 0.146; at 10.4 the value is 1.
    const double span = transition.end - transition.start;
    double value = transition.to;
    // A span of zero or less jumps straight to the target.
    if (span > 0.0) {
        const double p = std::clamp((Time - transition.start) / span, 0.0, 1.0);
        value = transition.from + (transition.to - transition.from) * easedShare(p);
    }
    // Between from and to in either direction: a fall eases like a rise.
    value = std::clamp(value, std::min(transition.from, transition.to), std::max(transition.from, transition.to));
    transition.current = value;
    // Until Time passes end the transition counts as running, even with duration 0 where end
    // equals start; it finishes on a later pass, which applies the exact target.
    if (Time <= transition.end) {
        // Only ever set to true here; the caller resets it first.
        running = true;
    } else {
        transition.current = transition.to;
        transition.finished = 1;
    }
    unsigned long error = 0;
    const CLifeGuard life(this);
    if (transition.percent) {
        // A percentage goes back as text from ftos with 4, plus "%"; a plain value is set as a
        // number.
        CString text = ftos(transition.current, 4);
        text.append("%");
        error = setAttribute(transition.name, text, true);
    } else {
        error = setAttribute(transition.name, transition.current, true);
    }
    if (error)
        return KOR_PASS_ON(life, error);
    return 0;
}

unsigned long CViewBaseState::advanceSimpleTransitions() {
    bool running = false;
    // Recomputed from zero and stored after each transition, so an early return leaves it telling
    // whether any transition handled so far still runs.
    isSimpleRunning = 0;
    const CLifeGuard life(this);
    for (CSimpleTransition* transition : {&simple.opacity, &simple.width, &simple.height}) {
        const unsigned long error = advanceSimpleTransition(*transition, running);
        // Once a handler has released the view, nothing of it is touched.
        if (life.gone())
            return error ? thisSource.passOn(error) : 0;
        isSimpleRunning = running ? 1 : 0;
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CViewBaseState::startMorphTransition(const CMorphState& appearance, double duration) {
    // A new step starts only when none is under way; otherwise the current step goes on to its to,
    // and the request waits in pending.
    if (morph.from.key == morph.to.key) {
        morph.to = appearance;
        morph.stepStart = Time;
        morph.stepEnd = Time + duration;
    }
    morph.pending = appearance;
    morph.pendingDuration = duration;
    isMorphRunning = 1;
    // With a zero duration the step completes in this call, yet isMorphRunning stays set until the
    // next advance finds from and to equal.
    advanceMorphTransition();
    const CLifeGuard life(this);
    if (unsigned long error = finishStart(isMorphRunning != 0))
        return KOR_PASS_ON(life, error);
    return 0;
}

void CViewBaseState::advanceMorphTransition() {
    if (morph.from.key == morph.to.key) {
        // from equals to: the last step reached the newest appearance, so the morph ends.
        isMorphRunning = 0;
    } else {
        const double span = morph.stepEnd - morph.stepStart;
        bool complete = true;
        if (span > 0.0) {
            morph.position = easedShare(std::clamp((Time - morph.stepStart) / span, 0.0, 1.0));
            // Eased 0.95 is reached at p of about 0.856, so a 1 s step counts as done after about
            // 0.86 s.
            complete = morph.position > 0.95;
        }
        if (complete) {
            // The next step runs from the reached appearance to the newest pending one; if that is
            // the same appearance, the next advance ends the morph.
            morph.from = morph.to;
            morph.to = morph.pending;
            morph.position = 0.0;
            morph.stepStart = Time;
            morph.stepEnd = Time + morph.pendingDuration;
        }
    }
    // Redrawn on every advance, the final one included, so the ended state shows.
    redraw();
}

unsigned long CViewBaseState::finishStart(bool stillRunning) {
    // Still running: "state-ready" waits for onTimer; listenToRender does nothing while already
    // listening.
    if (stillRunning) {
        isStateReadyDue = 1;
        listenToRender();
        return 0;
    }
    const CLifeGuard life(this);
    // Ended at once: the "state-ready" commands run now, with no params.
    if (unsigned long error = runCommand("state-ready", nullptr))
        return KOR_PASS_ON(life, error);
    return 0;
}

unsigned long CViewBaseState::onTimer() {
    const CLifeGuard life(this);
    if (isMorphRunning)
        advanceMorphTransition();
    if (isSimpleRunning) {
        if (unsigned long error = advanceSimpleTransitions())
            return KOR_PASS_ON(life, error);
        if (life.gone())
            return 0;
    }
    bool othersRunning = false;
    // Called on every tick, whether or not state transitions run, so the other animations keep
    // their ticks.
    if (unsigned long error = onRenderTick(othersRunning))
        return KOR_PASS_ON(life, error);
    // "state-ready" waits only for the morph and the simple transitions, not for the other
    // animations.
    if (life.gone() || isMorphRunning || isSimpleRunning)
        return 0;
    if (isStateReadyDue) {
        // Cleared first: the commands may start transitions that are due again.
        isStateReadyDue = 0;
        const unsigned long error = runCommand("state-ready", nullptr);
        if (life.gone())
            return error ? thisSource.passOn(error) : 0;
        if (error) {
            // Due again after a failure; the return comes before listening stops, so the next tick
            // runs the commands again.
            isStateReadyDue = 1;
            return thisSource.at(m_fullName).passOn(error);
        }
    }
    // Tested again: "state-ready" commands may have started transitions whose listenToRender did
    // nothing because the view was still listening.
    if (!othersRunning && !isMorphRunning && !isSimpleRunning)
        stopListeningToRender();
    return 0;
}

unsigned long CViewBaseState::onRenderTick(bool& running) {
    // This layer has no other animations.
    running = false;
    return 0;
}

// --- The window ---

CString CViewBaseState::getWindowPath() const {
    // Without a root view there is no window, so nothing is listened to.
    if (rootView == nullptr)
        return CString();
    return rootView->getStringAttribute("window", CString::EmptyString);
}

CObject* CViewBaseState::findWindow() const {
    const CString path = getWindowPath();
    return path.empty() ? nullptr : findObjectInternal(path);
}

void CViewBaseState::listenToRender() {
    // One listening serves every transition, since all advance in the same timer event.
    if (!renderSource.empty())
        return;
    const CString path = getWindowPath();
    // Without a window path nothing listens, and no tick advances the transitions.
    if (path.empty())
        return;
    // The window's "render" arrives at this view as its "timer" event.
    listenObject(path, "render", "timer");
    renderSource = path;
}

void CViewBaseState::stopListeningToRender() {
    if (renderSource.empty())
        return;
    unlistenObject(renderSource, "render");
    // Emptied so a later listenToRender listens again.
    renderSource = CString();
}

#undef KOR_PASS_ON

} // namespace kor
