// The routing labels of the audio value list ("audio-routing-labels"): the
// channel routing of the selected group in words, recomputed from the routing
// parameters at every rebuild.
//   "full"            per internal channel of the group that has inputs: the
//                     names of its inputs ("L", "(L+R)", "m(L & R)", with
//                     ":sc(...)" for a side-chain source) and its letter as a
//                     superscript;
//   "active-channels" the same channels, their letters alone;
//   "active-groups"   per channel group in use: its name, ";" and its number
//                     counted from 1; the current group marked disabled when
//                     "routing-label-disable-current" is set.
#include <cmath>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CLinkCounts.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CValueListAudio.h"
#include "UI/Text/CTextWrapper.h"

KOR_ERROR_SOURCE("Sources/UI/CValueListAudio")

namespace kor {

namespace {

typedef CArray<int, 32> CIntList;

// A routing value as a whole number, halves away from zero; a value that is no
// number reads as 0, one beyond a billion as a billion.
int roundedInt(double value) {
    if (!std::isfinite(value))
        return 0;
    constexpr double kLimit = 1e9;
    return static_cast<int>(std::round(value < -kLimit ? -kLimit : (value > kLimit ? kLimit : value)));
}

// The elements a routing ui-param holds: 1 for a shared attribute, the bridge's
// element count of its group while active, else 0.
int countOf(CUIParam* param) {
    if (param == nullptr)
        return 0;
    if (param->bridge == nullptr)
        return 1;
    return param->checkActiveState() ? param->bridge->getElementCount(param->group) : 0;
}

// The one-character text of a channel letter: "A" for channel 0.
CString letterOf(int channel) {
    const int code = 65 + channel;
    CString letter;
    if (code <= 255) {
        const char c = static_cast<char>(code);
        letter.assign(&c, 1);
    } else {
        const wchar_t c = static_cast<wchar_t>(code);
        letter.assign(&c, 1);
    }
    return letter;
}

const CIntList* inputsOf(const CMap<int, CIntList>& inputsByChannel, int channel) {
    const auto* node = inputsByChannel.findNode(channel);
    return node != nullptr && node->value.getCount() > 0 ? &node->value : nullptr;
}

// The names of the inputs, in list order, joined by "+".
void appendJoined(CString& text, const CIntList* inputs, const CValueList::CStringList& names) {
    if (inputs == nullptr)
        return;
    for (int i = 0; i < inputs->getCount(); ++i) {
        if (i > 0)
            text.append("+");
        text.append(names[(*inputs)[i]]);
    }
}

bool beginsWith(const CString& text, const CString& prefix) {
    if (text.length() < prefix.length())
        return false;
    for (int i = 0; i < prefix.length(); ++i)
        if (text.charAt(i) != prefix.charAt(i))
            return false;
    return true;
}

// The slot's ui-param when its item is active; null otherwise.
CUIParam* activeSlot(const CMap<int, CValueListAudio::CParamListItem>& slots, int slot) {
    const auto* node = slots.findNode(slot);
    return node != nullptr && node->value.isActive != 0 ? node->value.param : nullptr;
}

} // namespace

unsigned long CValueListAudio::updateRoutingValues(CStringList& items) {
    CUIParam* grouping = slotParam(SlotGrouping);
    CUIParam* routing = slotParam(SlotInRouting);
    CUIParam* pairs = activeSlot(slotMap, SlotMSPairs);
    CUIParam* sideChain = activeSlot(slotMap, SlotSideChain);
    CUIParam* mute = activeSlot(slotMap, SlotChannelMute);

    // 1. Channels hidden by their mute value.
    CMap<int, bool> hidden;
    for (int k = 0, count = countOf(mute); k < count; ++k)
        if (mute->getRealValue(k) >= 0.5)
            hidden.insertNode(k)->value = true;

    // 2. The input names, "?" for an empty one.
    CStringList inputNames;
    const int inputCount = interfaceClient != nullptr ? CLinkCounts::inputs(*interfaceClient) : 0;
    for (int i = 0; i < inputCount; ++i)
        inputNames.add(elementText(SlotInChannelNames, i, true));
    int routed = countOf(routing);
    if (routed > inputNames.getCount())
        routed = inputNames.getCount();

    // 3. The inputs of each internal channel, in input order.
    CMap<int, CIntList> inputsByChannel;
    for (int i = 0; i < routed; ++i) {
        const int channel = roundedInt(routing->getRealValue(i)) - 1;
        if (channel >= 0)
            inputsByChannel.insertNode(channel)->value.add(i);
    }

    // 4. Mid/side pairs: a pair number given to exactly two channels with inputs;
    // the lower one is the mid channel (role p), the higher the side (p + 1000).
    CMap<int, CIntList> channelsByPair;
    for (int j = 0, count = countOf(pairs); j < count; ++j) {
        const int pair = roundedInt(pairs->getRealValue(j)) - 1;
        if (pair >= 0 && inputsOf(inputsByChannel, j) != nullptr)
            channelsByPair.insertNode(pair)->value.add(j);
    }
    CMap<int, int> pairRoles;
    for (auto* node = channelsByPair.getFirstNode(); node != nullptr; node = channelsByPair.getNextNode(node))
        if (node->value.getCount() == 2) {
            pairRoles.insertNode(node->value[0])->value = node->key;
            pairRoles.insertNode(node->value[1])->value = node->key + 1000;
        }

    // 5. Side-chain sources of channels with inputs.
    CMap<int, int> sideChainSources;
    for (int j = 0, count = countOf(sideChain); j < count; ++j) {
        const int source = roundedInt(sideChain->getRealValue(j));
        if (source >= 0 && source != j && inputsOf(inputsByChannel, j) != nullptr)
            sideChainSources.insertNode(j)->value = source;
    }

    // 6. The channels.
    CIntList activeGroups;
    for (int k = 0, count = countOf(grouping); k < count; ++k) {
        const int group = roundedInt(grouping->getRealValue(k));
        if (routingLabelMode == RoutingActiveGroups) {
            bool listed = false;
            for (int g = 0; g < activeGroups.getCount() && !listed; ++g)
                listed = activeGroups[g] == group;
            if (!listed)
                activeGroups.add(group);
            continue;
        }
        if (group != currentGroup || hidden.findNode(k) != nullptr)
            continue;

        CString text;
        bool several = false;
        if (const auto* role = pairRoles.findNode(k)) {
            const bool side = role->value >= 1000;
            const CIntList& members = channelsByPair.findNode(side ? role->value - 1000 : role->value)->value;
            text = side ? "s(" : "m(";
            appendJoined(text, inputsOf(inputsByChannel, members[0]), inputNames);
            text.append(" & ");
            appendJoined(text, inputsOf(inputsByChannel, members[1]), inputNames);
            text.append(")");
        } else if (const CIntList* inputs = inputsOf(inputsByChannel, k)) {
            appendJoined(text, inputs, inputNames);
            several = inputs->getCount() > 1;
        } else {
            continue;
        }

        if (routingLabelMode == RoutingActiveChannels) {
            items.add(letterOf(k));
            continue;
        }
        CString item;
        if (several) {
            item = "(";
            item.append(text);
            item.append(")");
        } else {
            item = text;
        }
        if (const auto* source = sideChainSources.findNode(k))
            if (const CIntList* sourceInputs = inputsOf(inputsByChannel, source->value)) {
                item.append(":sc(");
                appendJoined(item, sourceInputs, inputNames);
                item.append(")");
            }
        item.append("[SUP]");
        item.append(letterOf(k));
        item.append("[/SUP]");
        items.add(item);
    }
    if (routingLabelMode != RoutingActiveGroups)
        return 0;

    // 7. The groups in use, in order of their first channel.
    const CAttribute* disable = getAttribute(CString("routing-label-disable-current"));
    bool disableCurrent = false;
    if (disable != nullptr && !disable->getBool(disableCurrent))
        disableCurrent = false;
    if (disableCurrent && groupSelector == nullptr)
        if (unsigned long err = linkToGroupSelector())
            return thisSource.at(getFullName()).passOn(err);
    for (int g = 0; g < activeGroups.getCount(); ++g) {
        const int group = activeGroups[g];
        CString text = elementText(SlotGroupNames, group, true);
        text.append(";");
        text.append(itos(group + 1, 0, 10));
        if (group == currentGroup && !beginsWith(text, CTextWrapper::DisabledPrefix)) {
            CString marked(CTextWrapper::DisabledPrefix);
            marked.append(text);
            text = marked;
        }
        items.add(text);
    }
    return 0;
}

} // namespace kor
