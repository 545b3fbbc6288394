/*
 * Builds a process switch that keeps at most one child. The definition's initChilds parses
 * "process-list" into a map from an integer index to a child name and definition. The process's
 * update rounds the slot-0 value and looks that index up, falling back to defIndex. It then
 * rebuilds the single child held in child: the switch's input is routed into the child, and the
 * child's output is attached in place of the switch's own. process only steps through the input
 * blocks and runs the child once per block. clear and disconnect are forwarded to the child.
 */
#include "Audio/Processes/CModProcessSwitch.h"

#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cmath>
#include <cstdint>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CModProcessSwitch")

namespace {

// The first position of character c in text from `from` on, or -1.
int findChar(const CString& text, int32_t c, int from = 0) {
    for (int i = from; i < text.length(); ++i)
        if (text.charAt(i) == c)
            return i;
    return -1;
}

// Zero means no error. Any other code is printed through its info object and then released, so
// update can drop errors without leaking them.
void logError(unsigned long error) {
    if (error == 0)
        return;
    CErrorCodeInfo::fromCode(error)->echoLines();
    CErrorCodeInfo::release(error);
}
} // namespace

unsigned long CModProcessSwitchDef::initChilds() {
    // The base definition is initialised first; its error is passed on before any attribute of the
    // switch is read.
    const unsigned long error = CAudioProcessDefBase::initChilds();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    // Cleared so that a repeated init starts from an empty map rather than failing the duplicate
    // check at 55 against its own earlier entries.
    alternatives.clear();
    defChildName = getStringAttribute("def-child-name", CString::EmptyString);
    defIndex = getIntAttribute("def-index", 0);
    const CString list = getStringAttribute("process-list", CString::EmptyString);
    CStructArray<CString, 32> items;
    // Example: "0:fx.a=Dry;2:fx.b" gives index 0 with path "fx.a" and name "Dry", and index 2 with
    // path "fx.b", which takes defChildName as its name.
    list.split(items, ';', true);
    for (int k = 0; k < items.getCount(); ++k) {
        const CString& item = items[k];
        const int colon = findChar(item, ':');
        // An item without ':' ends the whole parse. Entries built from earlier items stay in the
        // map.
        if (colon < 0)
            return thisSource.at(getFullName())
                .raise("@korstr_CModProcessSwitchDef_init_NoIndex No index delimiter ':' found in item #%1.",
                       itos(k));
        const CString indexText = item.substr(0, colon);
        int32_t index = 0;
        // Negative indices are rejected, so no listed index can equal kNoIndex.
        if (!parseIntegerText(indexText, index) || index < 0)
            return thisSource.at(getFullName())
                .raise("@korstr_CModProcessSwitchDef_init_IndexError Invalid index value '%1' in item #%2.",
                       indexText, itos(k));
        if (alternatives.findNode(index) != nullptr)
            return thisSource.at(getFullName())
                .raise("@korstr_CModProcessSwitchDef_init_IndexDupeError Duplicate index value '%1' used in item "
                       "#%2.",
                       indexText, itos(k));
        // The entry is inserted before its name and path are checked. If either check fails, the
        // entry stays in the map with def still null, and update skips it at 121.
        CChildProcessDef& record = alternatives.insertNode(index)->value;
        const CString rest = item.substr(colon + 1, item.length() - colon - 1);
        // Only the first '=' splits the item, so the path never contains '=' but the name may.
        const int equals = findChar(rest, '=');
        const CString path = equals < 0 ? rest : rest.substr(0, equals);
        record.name = equals < 0 ? CString() : rest.substr(equals + 1, rest.length() - equals - 1);
        if (record.name.empty()) {
            if (defChildName.empty())
                return thisSource.at(getFullName())
                    .raise("@korstr_CModProcessSwitchDef_init_NameEmpty Process's name for index %1 is empty "
                           "while default name is not provided.",
                           itos(index));
            record.name = defChildName;
        }
        cptr<CAudioProcessDefBase*> found;
        // The path is resolved from this definition; a lookup failure ends the parse with that
        // error.
        const unsigned long lookup = findObjectChecked(found, path);
        if (lookup != 0)
            return thisSource.at(getFullName()).passOn(lookup);
        record.def = found.get();
    }
    return 0;
}

CModProcessSwitch::CModProcessSwitch() {
    // The consumers read the child's output, or the input while there is none.
    hasOwnOutput = 0;
}

// Dropping the held pointer here destroys the child together with the switch; no routes are undone
// first.
CModProcessSwitch::~CModProcessSwitch() { child.reset(); }

// A failure to allocate the slot is released unreported and leaves indexMask at 0, which makes
// update a no-op.
void CModProcessSwitch::regParam0() { CErrorCodeInfo::release(allocateParam(0, indexStorage, &indexMask)); }

// Order matters: the input route and the output attachment are undone while the child still
// exists, then the child is disconnected, and only then destroyed.
void CModProcessSwitch::removeChild() {
    CAudioProcessBase* current = child.get();
    if (current == nullptr)
        return;
    removeInputRoute(0, current, 0);
    detachChildOutput(current);
    current->disconnect();
    child.reset();
}

void CModProcessSwitch::update() {
    if (indexMask == 0)
        return;
    const double value = getParamValue(indexStorage, 0.0);
    // Not a number counts as 0; values beyond 32 bits stop at its ends.
    int32_t v = 0;
    // value == value is false only for NaN, which keeps v at 0. Example: 1.4 and 0.6 both round to
    // 1, so moving between them rebuilds nothing, while 1.5 rounds to 2 and does.
    if (value == value)
        v = value >= 2147483647.0 ? INT32_MAX
            : value <= -2147483648.0 ? INT32_MIN
                                     : static_cast<int32_t>(std::lround(value));
    if (v == activeIndex)
        return;
    // activeIndex is stored before the child is built, so a child that fails to build is not
    // retried until the rounded index changes.
    activeIndex = v;
    removeChild();
    const auto* switchDef = static_cast<const CModProcessSwitchDef*>(def);
    if (switchDef == nullptr)
        return;
    const auto* entry = switchDef->alternatives.findNode(v);
    // An index missing from the list uses defIndex's entry; if that is missing too, the switch
    // stays empty and passes its input through.
    if (entry == nullptr)
        entry = switchDef->alternatives.findNode(switchDef->defIndex);
    if (entry == nullptr || entry->value.def == nullptr)
        return;
    // Example: a switch named "sw" with entry name "Dry" gives the child "sw.Dry". The string is a
    // member because only its address is handed to createProcess.
    childName = (name != nullptr ? *name : CString::EmptyString) + "." + entry->value.name;
    logError(entry->value.def->createProcess(child, &childName, env, time, groupIndex, elementIndex, false,
                                             isPerItem != 0, false));
    // A child that could not be made connects nothing: the input passes through.
    CAudioProcessBase* made = child.get();
    if (made == nullptr)
        return;
    // If the input cannot be routed into the child, the child is disconnected and dropped, leaving
    // the switch in pass-through.
    if (const unsigned long error = addInputRoute(0, made, 0)) {
        logError(error);
        made->disconnect();
        child.reset();
        return;
    }
    attachChildOutput(made);
}

void CModProcessSwitch::process() {
    for (;;) {
        if (!acquireInputData())
            return;
        // Time advances by one block's duration: sampleCount divided by sampleRate.
        time += sampleCount / sampleRate;
        // The switch's input is closed before the child runs. A nonzero result means the input is
        // used up, and the loop ends after the child has had this block.
        const int32_t usedUp = closeInputData();
        if (CAudioProcessBase* current = child.get())
            current->process();
        if (usedUp)
            return;
    }
}

void CModProcessSwitch::clear() {
    CAudioProcessBase::clear();
    if (CAudioProcessBase* current = child.get())
        current->clear();
}

void CModProcessSwitch::disconnect() {
    if (CAudioProcessBase* current = child.get())
        current->disconnect();
    CAudioProcessBase::disconnect();
}

} // namespace kor
