// The audio value list's modes, its ui-params and its rebuilds; the routing
// labels are in CValueListAudioRouting.cpp.
#include "UI/Binding/CValueListAudio.h"

#include <cmath>
#include <cstdio>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Binding/CLinkCounts.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CParamGroupSelector.h"

KOR_ERROR_SOURCE("Sources/UI/CValueListAudio")

namespace kor {

namespace {

// The handler entries name the class's header.
constexpr CErrorSource ValueListHeader{"Sources/UI/CValueListAudio.h"};

// init stores the index of the matching text as the mode, so this order must follow CMode's
// values: "manual" is 0 and "audio-param-values" is 9; a text put anywhere but the end shifts
// every later mode.
const char* const ModeTexts[] = {"manual",    "audio-groups", "audio-curgroup",       "audio-channels",
                                 "audio-ins", "audio-min-max", "audio-outs", "audio-routing-labels",
                                 "audio-enum-value", "audio-param-values"};

// Maps a ui-param child's name to its slot; slots 4 and 5 have no name here, so no child ever
// takes them.
const struct {
    const char* name;
    int slot;
} SlotNames[] = {
    {"ui-param-grouping", CValueListAudio::SlotGrouping},
    {"ui-param-group-names", CValueListAudio::SlotGroupNames},
    {"ui-param-in-channel-names", CValueListAudio::SlotInChannelNames},
    {"ui-param-in-routing", CValueListAudio::SlotInRouting},
    {"ui-param-ms-pairs", CValueListAudio::SlotMSPairs},
    {"ui-param-sidechain", CValueListAudio::SlotSideChain},
    {"ui-param-channel-mute", CValueListAudio::SlotChannelMute},
    {"ui-param-value", CValueListAudio::SlotValue},
};

// An attribute's text, empty (and not logged) when the object lacks it.
CString textOf(const CObject* object, const char* name) {
    // The object must not be null; an absent attribute and one that holds no string both give the
    // empty text.
    const CAttribute* value = object->getAttribute(CString(name));
    const CString* text = value != nullptr ? value->getString() : nullptr;
    return text != nullptr ? *text : CString();
}

// A whole number within what a list is made of, halves away from zero; a value
// that is no number is 0.
double roundedValue(double value) {
    // Infinity and NaN become 0. Clamping to ±1e15 keeps the later cast to long long in range, and
    // doubles hold every whole number that size exactly. For example, 2.5 gives 3, -2.5 gives -3
    // and 1e300 gives 1e15.
    if (!std::isfinite(value))
        return 0.0;
    constexpr double kLimit = 1e15;
    return std::round(value < -kLimit ? -kLimit : (value > kLimit ? kLimit : value));
}

CString decimal(long long value) {
    // 32 bytes hold any long long: at most 19 digits, a sign and the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return CString(text);
}

} // namespace

CObject* CValueListAudio::create(const CObjectHandlers* handlers) {
    auto* object = new CValueListAudio;
    object->setHandlers(handlers);
    return object;
}

// The base's entries are registered first, then the two this class adds.
void CValueListAudio::registerHandlers(CObjectHandlers& table) {
    CValueList::registerHandlers(table);
    table.regAttr("value-count", &_attrValueCount);
    table.regEvent("group-change", &_onGroupChange);
}

// Both handlers assume the object is a CValueListAudio. Errors passed on from here name the header
// as their source, not this file.
unsigned long CValueListAudio::_attrValueCount(CObject* object) {
    if (unsigned long err = static_cast<CValueListAudio*>(object)->attrValueCount())
        return ValueListHeader.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CValueListAudio::_onGroupChange(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CValueListAudio*>(object)->onGroupChange(args))
        return ValueListHeader.at(object->getFullName()).passOn(err);
    return 0;
}

CValueListAudio::~CValueListAudio() = default;

int CValueListAudio::slotOfName(const CString& name) {
    // A second child of a name is named "<name>#<n>" by the tree; it takes the
    // same slot, replacing the first.
    int end = name.length();
    // The search runs from the end, so only the last '#' splits the name. For example,
    // "ui-param-value#2" gives the base "ui-param-value" and slot 9. A name with no '#' is used
    // whole, and "#3" leaves an empty base that matches nothing.
    for (int i = name.length() - 1; i >= 0; --i)
        if (name.charAt(i) == '#') {
            end = i;
            break;
        }
    const CString base = name.substr(0, end);
    for (const auto& entry : SlotNames)
        if (base.equalsText(entry.name))
            return entry.slot;
    return -1;
}

CUIParam* CValueListAudio::slotParam(int slot) const {
    const auto* node = slotMap.findNode(slot);
    return node != nullptr ? node->value.param : nullptr;
}

// The child gets "bridge" set to bridgePath. With withSelector it also gets this list's own
// "group-selector" text, so the ui-param reads its value in the same group the list follows.
unsigned long CValueListAudio::createParam(const char* name, const CString& bridgePath, bool withSelector) {
    CMap<CString, CAttribute> attributes;
    attributes.insertNode("bridge")->value.setString(bridgePath);
    if (withSelector)
        attributes.insertNode("group-selector")->value.setString(textOf(this, "group-selector"));
    cptr<CUIParam*> child;
    if (unsigned long err = createChild(child, CString("ui:ui-param"), CString(name), false, &attributes, nullptr))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CValueListAudio::init() {
    // The base is set up first; the mode and what it needs are read only if that succeeded.
    if (unsigned long err = CValueList::init())
        return thisSource.at(getFullName()).passOn(err);

    const CString& modeText = getStringAttribute(CString("mode"));
    mode = -1;
    for (int m = 0; m < static_cast<int>(sizeof ModeTexts / sizeof ModeTexts[0]); ++m)
        if (modeText.equalsText(ModeTexts[m]))
            mode = m;
    // A "mode" that matches none of the texts stops init with an error, before any link or
    // ui-param is made.
    if (mode < 0)
        return thisSource.at(getFullName())
            .raise("@korstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1", modeText);
    hideReserve = getBoolAttribute(CString("is-hide-reserve"), false) ? 1 : 0;

    // Only the modes whose items come from the link's counts need the interface client. Each one
    // listens to the count event that changes its own items.
    const char* countEvent = nullptr;
    switch (mode) {
    case ModeGroups:
        countEvent = "update-group-count";
        break;
    case ModeChannels:
        countEvent = "update-internal-channel-count";
        break;
    case ModeIns:
    case ModeOuts:
    case ModeRoutingLabels:
        countEvent = "update-io-channel-counts";
        break;
    default:
        break;
    }
    if (countEvent != nullptr) {
        interfaceClient = dynamic_cast<CAudioInterfaceClient*>(findObjectInternal(CString("ui.interface-client")));
        // A missing "ui.interface-client" is an error only for those modes. The other modes keep
        // interfaceClient null and never read it.
        if (interfaceClient == nullptr)
            return thisSource.at(getFullName())
                .raise("@korstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client.");
    }

    // Until every required slot holds an item, checkParamActivation keeps allActive at 0 and the
    // list stays empty.
    switch (mode) {
    case ModeGroups:
        requiredSlots.add(SlotGroupNames);
        break;
    case ModeCurGroup:
        requiredSlots.add(SlotGroupNames);
        if (unsigned long err = linkToGroupSelector())
            return thisSource.at(getFullName()).passOn(err);
        break;
    case ModeMinMax: {
        // A format that is not accepted is still read; it only makes apply give empty texts, so
        // init does not fail here.
        format.read(*this, "format");
        maximum = getDoubleAttribute(CString("max-value"), 0.0);
        minimum = getDoubleAttribute(CString("min-value"), 0.0);
        const CString id = textOf(this, "format-id");
        // "knob-circle" gives form 1, and "automation-string" or "normal" gives form 2. Any other
        // or absent id gives -1, which makes makeItems use the ui-param's element texts instead of
        // the bridge's automation conversion.
        formatId = id.equalsText("knob-circle") ? 1
                   : (id.equalsText("automation-string") || id.equalsText("normal")) ? 2
                                                                                   : -1;
        break;
    }
    case ModeRoutingLabels: {
        for (int slot : {SlotInRouting, SlotGroupNames, SlotInChannelNames, SlotGrouping})
            requiredSlots.add(slot);
        const CString& labelMode = getStringAttribute(CString("routing-label-mode"));
        if (labelMode.equalsText("full"))
            routingLabelMode = RoutingFull;
        else if (labelMode.equalsText("active-channels"))
            routingLabelMode = RoutingActiveChannels;
        else if (labelMode.equalsText("active-groups"))
            routingLabelMode = RoutingActiveGroups;
        else
            return thisSource.at(getFullName())
                .raise("@korstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label mode "
                       "specified: %1",
                       labelMode);
        // "active-groups" does not link the selector here. It is linked later, at a rebuild, only
        // when "routing-label-disable-current" is set, so until then currentGroup stays -1.
        if (routingLabelMode != RoutingActiveGroups)
            if (unsigned long err = linkToGroupSelector())
                return thisSource.at(getFullName()).passOn(err);
        break;
    }
    case ModeEnumValue:
    case ModeParamValues:
        requiredSlots.add(SlotValue);
        break;
    default:
        break;
    }
    // This listener is added after the selector link and the required slots are set, so a count
    // event can only reach a list whose init got this far.
    if (countEvent != nullptr)
        listenObject(interfaceClient->getFullName(), CString(countEvent), CString("update-values"));

    unsigned long err = 0;
    switch (mode) {
    case ModeGroups:
    case ModeCurGroup:
        err = createParam("ui-param-group-names", CString("ui.group-names-bridge"), false);
        break;
    case ModeIns:
        err = createParam("ui-param-in-channel-names", CString("ui.in-channel-names-bridge"), false);
        break;
    case ModeMinMax:
    case ModeEnumValue:
    case ModeParamValues: {
        // The value follows the list's own group selector.
        const CString bridgePath = textOf(this, "bridge");
        // With an empty "bridge" no ui-param is made. For the enum and param-values modes
        // SlotValue is then required but missing, so updateValues gives an empty list.
        // "audio-min-max" requires no slot and falls back to "format" over min/max.
        if (!bridgePath.empty())
            err = createParam("ui-param-value", bridgePath, true);
        break;
    }
    case ModeRoutingLabels: {
        const struct {
            const char* name;
            const char* bridge;
            bool optional;
        } params[] = {
            {"ui-param-in-channel-names", "ui.in-channel-names-bridge", false},
            {"ui-param-group-names", "ui.group-names-bridge", false},
            {"ui-param-grouping", "ui.grouping-bridge", false},
            {"ui-param-in-routing", "ui.in-routing-bridge", false},
            {"ui-param-ms-pairs", "ui.ms-pairs-bridge", true},
            {"ui-param-sidechain", "ui.sidechain-bridge", true},
            {"ui-param-channel-mute", "ui.sidechain-mute-bridge", true},
        };
        for (const auto& p : params) {
            // The last three bridges are optional: a missing one just leaves its slot empty, and
            // updateRoutingValues treats an empty slot as giving no elements. A missing required
            // bridge fails in createParam, and the first failure ends the loop.
            if (p.optional && findObjectInternal(CString(p.bridge)) == nullptr)
                continue;
            if ((err = createParam(p.name, CString(p.bridge), false)) != 0)
                break;
        }
        break;
    }
    default:
        break;
    }
    if (err)
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

// --- Ui-params ---

void CValueListAudio::registerParam(CUIParam* param) {
    // A child without a string "name", or with a name that has no slot, is never tracked. A second
    // child of the same slot replaces the first one's pointer.
    const CAttribute* name = param->getAttribute(CString("name"));
    const CString* text = name != nullptr ? name->getString() : nullptr;
    const int slot = text != nullptr ? slotOfName(*text) : -1;
    if (slot < 0)
        return;
    // The item is inserted before the check runs. checkActiveState may call activateParam or
    // deactivateParam at once, and that call must find the item. The second insert then finds the
    // same item and stores the result.
    slotMap.insertNode(slot)->value.param = param;
    // The check may report the activity to this list at once; the slot's item
    // is in place by then.
    const bool active = param->checkActiveState();
    slotMap.insertNode(slot)->value.isActive = active ? 1 : 0;
}

unsigned long CValueListAudio::checkParamActivation(CUIParam* param, bool active) {
    // While a required slot lacks its item, the list is marked inactive and no rebuild happens.
    // The first activation that completes the set flips allActive and rebuilds.
    for (int i = 0; i < requiredSlots.getCount(); ++i)
        if (slotMap.findNode(requiredSlots[i]) == nullptr) {
            allActive = 0;
            return 0;
        }
    const int32_t before = allActive;
    bool every = true;
    // An item whose param is null counts as inactive. For example, with two active items,
    // deactivating one turns allActive from 1 to 0, and the rebuild empties the list.
    for (auto* item = slotMap.getFirstNode(); item != nullptr; item = slotMap.getNextNode(item)) {
        if (item->value.param == param)
            item->value.isActive = active ? 1 : 0;
        every = every && item->value.isActive != 0 && item->value.param != nullptr;
    }
    allActive = every ? 1 : 0;
    // The list is rebuilt only when the overall state flips. A change in one item that leaves the
    // overall state as it was costs nothing.
    if (allActive != before)
        if (unsigned long err = doUpdateValues())
            return thisSource.at(getFullName()).passOn(err);
    return 0;
}

void CValueListAudio::activateParam(CUIParam* param) {
    unsigned long err = checkParamActivation(param, true);
    // The owner interface returns nothing, so an error can only be reported here, not passed on.
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

void CValueListAudio::deactivateParam(CUIParam* param) {
    unsigned long err = checkParamActivation(param, false);
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

unsigned long CValueListAudio::updateParamState(CUIParam*, int, int) {
    // Any change the ui-param reports rebuilds the whole list; the offset and count are ignored.
    if (unsigned long err = doUpdateValues())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

// --- Handlers ---

unsigned long CValueListAudio::attrValueCount() {
    int count = getIntAttribute(CString("value-count"), 0);
    // A negative count becomes 0. A count above 64, such as 100, becomes 64, with one log line
    // over the list's whole life. A clamped count equal to the current one does not rebuild.
    if (count < 0)
        count = 0;
    if (count > kMaxValueCount) {
        if (!valueCountLogged) {
            valueCountLogged = true;
            CString line(getFullName());
            line.append(": \"value-count\" ");
            line.append(itos(count, 0, 10));
            line.append(" is more than a list holds; the list ends after ");
            line.append(itos(kMaxValueCount, 0, 10));
            line.append(" values.");
            CConsole::writeToLog(line);
        }
        count = kMaxValueCount;
    }
    if (count == valueCount)
        return 0;
    valueCount = count;
    if (unsigned long err = doUpdateValues())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CValueListAudio::onGroupChange(CMap<CString, CAttribute>& args) {
    int index = -1;
    const auto* node = args.findNode("index");
    // A missing "index", or one that is not an integer, means no group (-1). The same group as
    // before does not rebuild.
    if (node == nullptr || !node->value.getInt(index))
        index = -1;
    if (index == currentGroup)
        return 0;
    currentGroup = index;
    if (unsigned long err = doUpdateValues())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CValueListAudio::linkToGroupSelector() {
    cptr<CParamGroupSelector*> selector;
    // The "true" argument passed to findObjectByAttr means its result is checked: a failure is
    // passed on, and the selector's group and listener are set only after success.
    if (unsigned long err = findObjectByAttr(selector, CString("group-selector"), true))
        return thisSource.at(getFullName()).passOn(err);
    groupSelector = selector;
    // The group is taken now so the first rebuild is right before any "group-change" arrives.
    currentGroup = groupSelector->getGroupIndex();
    listenObject(groupSelector->getFullName(), CString("group-change"), CString("group-change"));
    return 0;
}

// --- Items ---

CString CValueListAudio::elementText(int slot, int i, bool question) const {
    CString text;
    CUIParam* param = slotParam(slot);
    // A negative index, such as currentGroup -1, or an empty slot leaves the text empty. With
    // question set, that shows as "?".
    if (param != nullptr && i >= 0)
        param->getStringValue(i, text, 0);
    if (question && text.empty())
        text = "?";
    return text;
}

void CValueListAudio::makeEnumValues(CStringList& items) {
    CUIParam* param = slotParam(SlotValue);
    if (param == nullptr || param->bridge == nullptr)
        return;
    CParamBridge* bridge = param->bridge;
    const bool active = param->checkActiveState();
    // An inactive ui-param gives lo = hi = 0, so the check below returns with no items. So does an
    // enumeration of a single value, since hi - lo must be above 0.
    const double lo = active ? roundedValue(bridge->getMinValue(0)) : 0.0;
    const double hi = active ? roundedValue(bridge->getMaxValue(0)) : 0.0;
    if (!(hi - lo > 0.0))
        return;
    const long long first = static_cast<long long>(lo);
    const long long last = static_cast<long long>(hi);
    bool numbers = false;
    int added = 0;
    // For example, lo 0 and hi 3 try the values 0, 1, 2 and 3. The clamp in roundedValue keeps v
    // and last in the long long range.
    for (long long v = first; v <= last; ++v) {
        CString text;
        if (!numbers) {
            text = bridge->convertRealToStringValue(static_cast<double>(v), 0);
            // Setting v to first - 1 restarts the loop at first after ++, now in numbers mode. In
            // that mode value 0 is skipped when addEmptyValue is set, and a set separator then
            // gives "v<separator>v".
            if (v == first && text.equalsText("Reserve")) {
                // Values without names: their numbers instead, from the first.
                numbers = true;
                v = first - 1;
                continue;
            }
        } else {
            if (v == 0 && addEmptyValue)
                continue;
            text = decimal(v);
            if (!separator.empty() && addEmptyValue) {
                text.append(separator);
                text.append(decimal(v));
            }
        }
        // Only names can match "Reserve", so with hideReserve the list ends before the first
        // reserved name.
        if (hideReserve && text.equalsText("Reserve"))
            break;
        // The check runs before the 1025th item is added. So at most 1024 values are listed,
        // however wide the range, and the cut is logged once per list.
        if (added == kMaxEnumValues) {
            if (!enumLogged) {
                enumLogged = true;
                CString line(getFullName());
                line.append(": the enumeration has more values than a list holds; the list ends after ");
                line.append(itos(kMaxEnumValues, 0, 10));
                line.append(" values.");
                CConsole::writeToLog(line);
            }
            break;
        }
        items.add(text);
        ++added;
    }
}

unsigned long CValueListAudio::updateValues(CStringList& items) {
    // A required slot that no ui-param has taken (a mode whose "bridge" is empty)
    // empties the list as an inactive one does.
    bool required = true;
    // This is checked before makeItems, which reads the slots; an empty slot would otherwise give
    // "?" texts in place of no list.
    for (int i = 0; i < requiredSlots.getCount() && required; ++i)
        required = slotParam(requiredSlots[i]) != nullptr;
    if (!allActive || !required) {
        // Clearing the list also drops the base's leading items, so an inactive list is fully
        // empty.
        items.setItemCount(0);
        return 0;
    }
    if (unsigned long err = makeItems(items))
        return thisSource.at(getFullName()).passOn(err);
    // Reading a ui-param checks its activity: one found inactive meanwhile (its
    // bridge lost its parameter without a word) has emptied the list already, and
    // the items made around it must not replace that.
    if (!allActive)
        items.setItemCount(0);
    return 0;
}

unsigned long CValueListAudio::makeItems(CStringList& items) {
    switch (mode) {
    case ModeManual:
        if (unsigned long err = CValueList::updateValues(items))
            return thisSource.at(getFullName()).passOn(err);
        return 0;
    case ModeGroups: {
        const int count = CLinkCounts::groups(*interfaceClient);
        for (int i = 0; i < count; ++i)
            items.add(elementText(SlotGroupNames, i, true));
        return 0;
    }
    case ModeCurGroup:
        // With no group (-1) the single item is "?".
        items.add(elementText(SlotGroupNames, currentGroup, true));
        return 0;
    case ModeChannels: {
        const int count = CLinkCounts::internalChannels(*interfaceClient);
        for (int i = 0; i < count; ++i)
            items.add(CString("") + static_cast<char>('A' + i));
        return 0;
    }
    case ModeIns: {
        const int count = CLinkCounts::inputs(*interfaceClient);
        const int sideChain = CLinkCounts::sideChainInputs(*interfaceClient);
        for (int i = 0; i < count; ++i) {
            CString text = elementText(SlotInChannelNames, i, true);
            // The side-chain inputs are the last ones. For example, with 4 inputs of which 2 are
            // side-chain, inputs 2 and 3 become "(name)".
            if (i >= count - sideChain) {
                CString enclosed("(");
                enclosed.append(text);
                enclosed.append(")");
                text = enclosed;
            }
            items.add(text);
        }
        return 0;
    }
    case ModeMinMax: {
        CUIParam* param = slotParam(SlotValue);
        for (int i = 0; i < valueCount; ++i) {
            // The labels are spread evenly from 0 to 1, and a single label sits in the middle at
            // 0.5. For example, 5 labels from min 0 to max 10 give 0, 2.5, 5, 7.5 and 10 through
            // the format.
            const double t = valueCount == 1 ? 0.5 : static_cast<double>(i) / (valueCount - 1);
            if (param == nullptr)
                items.add(format.apply(minimum + t * (maximum - minimum), kFormatBufferSize));
            else if (formatId == -1)
                items.add(elementText(SlotValue, i, false));
            else
                items.add(param->bridge != nullptr ? param->bridge->convertAutomationToStringValue(t, 0, formatId)
                                                   : CString());
        }
        return 0;
    }
    case ModeOuts: {
        const int count = CLinkCounts::outputs(*interfaceClient);
        // The labels count from 1: "OUT1" up to "OUT<count>".
        for (int i = 1; i <= count; ++i) {
            CString text("OUT");
            text.append(itos(i, 0, 10));
            items.add(text);
        }
        return 0;
    }
    case ModeRoutingLabels:
        if (unsigned long err = updateRoutingValues(items))
            return thisSource.at(getFullName()).passOn(err);
        return 0;
    case ModeEnumValue:
        makeEnumValues(items);
        return 0;
    case ModeParamValues: {
        CUIParam* param = slotParam(SlotValue);
        if (param == nullptr)
            return 0;
        // A ui-param without a bridge gives one element, and an inactive one gives none. The texts
        // here use form 1, while elementText uses form 0.
        const int count = param->bridge == nullptr
                              ? 1
                              : (param->checkActiveState() ? param->bridge->getElementCount(param->group) : 0);
        for (int i = 0; i < count; ++i) {
            CString text;
            param->getStringValue(i, text, 1);
            items.add(text);
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace kor
