/*
 * Reads the attributes shared by every process definition and indexes its parameter-related
 * children. init turns attributes into flags and settings and fails on a negative stack index
 * shift. initChilds collects allocation slots, remaps, scopes and parameter descriptions, then
 * links each allocation to the parameter and scope of its name. createParams later uses the
 * collected entries to create parameters under a process name. expandParamName resolves relative
 * names against such a name.
 */
#include "Audio/Graph/CAudioProcessDefBase.h"

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Params/CAudioParamScopeDef.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cstdio>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessDefBase")

namespace {

// Flags are stored as 0 or 1 in int32 fields.
int32_t flag(const CObject& object, const char* attribute, bool fallback) {
    return object.getBoolAttribute(attribute, fallback) ? 1 : 0;
}
} // namespace

CAudioProcessDefBase::~CAudioProcessDefBase() { releaseKept(); }

unsigned long CAudioProcessDefBase::init() {
    const unsigned long error = CObject::init();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    multibandFreqParam = getStringAttribute("multiband-freq-param");
    multibandCountParam = getStringAttribute("multiband-count-param");
    stackParam = getStringAttribute("stack-param");
    isStacked = flag(*this, "is-stacked", false);
    isSmoothUpdate = flag(*this, "is-smooth-update", false);
    stackIndexShift = getIntAttribute("stack-index-shift", 0);
    isMultiband = flag(*this, "is-multiband", false);
    isWhole = flag(*this, "is-whole", false);
    isTerminalWhole = flag(*this, "is-terminal-whole", false);
    isGrouped = flag(*this, "is-grouped", false);
    isPrototype = flag(*this, "is-prototype", false);
    isOutOfOrder = flag(*this, "is-outoforder", false);
    isGroup0 = flag(*this, "is-group0", false);
    isElement0 = flag(*this, "is-element0", false);
    bypassStateId = getIntAttribute("bypass-state-id", -1);
    useAllParamGroups = flag(*this, "use-all-param-groups", false);
    useAllParamElements = flag(*this, "use-all-param-elements", false);
    useTimeShift = flag(*this, "use-time-shift", true);
    isWeightedInput = flag(*this, "is-weighted-input", false);
    // Process creation adds the shift to each element index, so only non-negative values are
    // accepted. The value is formatted as text for the message.
    if (stackIndexShift < 0) {
        char shift[16];
        std::snprintf(shift, sizeof shift, "%d", static_cast<int>(stackIndexShift));
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessDefBase_init_InvalidStackIndexShift "
                   "Invalid stack index shift value '%1' specified.",
                   shift);
    }
    return 0;
}

unsigned long CAudioProcessDefBase::initChilds() {
    const unsigned long error = CObject::initChilds();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    // The lists are reset so that repeated initialisation starts empty. byName and scopes exist
    // only for this call.
    slots.clear();
    remaps.setItemCount(0);
    paramEntries.setItemCount(0);
    CMap<CString, CAudioParamAllocDef*> byName;
    CArray<CAudioParamScopeDef*, 8 * static_cast<int>(sizeof(void*))> scopes;
    for (int i = 0; i < getChildCount(); ++i) {
        CObject* child = getChild(i);
        if (auto* alloc = dynamic_cast<CAudioParamAllocDef*>(child)) {
            // Slots are looked up by allocation index through findSlot; byName serves only the
            // matching below.
            slots.insertNode(alloc->index)->value = alloc;
            byName.insertNode(alloc->paramName)->value = alloc;
            continue;
        }
        if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child)) {
            remaps.add(remap);
            continue;
        }
        if (auto* scope = dynamic_cast<CAudioParamScopeDef*>(child)) {
            scopes.add(scope);
            continue;
        }
        // Example: a group named "eq" holding parameter "gain" gives suffix ".eq.gain". Deeper
        // nesting is not searched.
        if (child->getClassTag() == CString("core:object")) {
            // A group of parameters, one level deep.
            for (int j = 0; j < child->getChildCount(); ++j) {
                if (auto* param = dynamic_cast<CAudioParamDef*>(child->getChild(j))) {
                    CParamDefItem& entry = paramEntries.add();
                    entry.def = param;
                    entry.suffix = CString(".");
                    entry.suffix.append(child->getStringAttribute("name"));
                    entry.suffix.append(".");
                    entry.suffix.append(param->getStringAttribute("name"));
                }
            }
        }
        // A direct parameter child gets suffix ".name", such as ".gain".
        if (auto* param = dynamic_cast<CAudioParamDef*>(child)) {
            CParamDefItem& entry = paramEntries.add();
            entry.def = param;
            entry.suffix = CString(".");
            entry.suffix.append(param->getStringAttribute("name"));
        }
    }
    // An allocation gets the description of the parameter of its name (a later
    // parameter of the same name wins), and the scope of its name.
    for (int i = 0; i < paramEntries.getCount(); ++i)
        if (auto* node = byName.findNode(paramEntries[i].def->getStringAttribute("name")))
            node->value->paramDef = paramEntries[i].def;
    for (int i = 0; i < scopes.getCount(); ++i)
        if (auto* node = byName.findNode(scopes[i]->paramName))
            node->value->scopeDef = scopes[i];
    return 0;
}

const CAudioParamAllocDef* CAudioProcessDefBase::findSlot(int index) const {
    const auto* node = slots.findNode(index);
    return node != nullptr ? node->value : nullptr;
}

void CAudioProcessDefBase::createParams(const CString& processName, CAudioParamCollector* collector,
                                        double time) const {
    if (collector == nullptr)
        return;
    for (int i = 0; i < paramEntries.getCount(); ++i) {
        const CParamDefItem& entry = paramEntries[i];
        const CAudioParamInfo& info = entry.def->info;
        // Only global, storable or persistent parameters are created here; the others are skipped.
        if (!info.isGlobal && !info.isStorable && !info.isPersistent)
            continue;
        CString fullName(processName);
        fullName.append(entry.suffix);
        // A remapped name lives under the remap's new name, which another
        // definition describes.
        if (collector->isParamRemapped(fullName))
            continue;
        CAudioParamDist dist;
        dist.direct = 1;
        dist.time = time;
        collector->getParam(fullName)->assignParamInfo(info, nullptr, dist);
    }
}

CString CAudioProcessDefBase::expandParamName(const CString& paramName, const CString& base) const {
    const int length = paramName.length();
    // A leading '/' makes the name absolute: "/a.b" returns "a.b" and ignores the base.
    if (length > 0 && paramName.charAt(0) == '/')
        return paramName.substr(1, length - 1);
    CString result(base);
    int start = 0;
    // Each leading '^' drops the last dotted segment of the base. Example: base "a.b.c" with
    // "^^.gain" shortens to "a.b", then "a", and yields "a.gain".
    while (start < length && paramName.charAt(start) == '^') {
        int dot = result.length() - 1;
        while (dot >= 0 && result.charAt(dot) != '.')
            --dot;
        // Climbing past the first segment leaves an empty base, so a following name then starts
        // with '.'.
        result = dot >= 0 ? result.substr(0, dot) : CString();
        ++start;
    }
    // A name made only of '^' returns the shortened base.
    if (start == length)
        return result;
    const CString rest = paramName.substr(start, length - start);
    // Example: base "fx" with "gain" gives "fx.gain", while ".gain" is appended without an extra
    // dot.
    if (rest.charAt(0) != '.')
        result.append(".");
    result.append(rest);
    return result;
}

} // namespace kor
