#pragma once
// kor::CValueListAudio, class tag "ui:value-list": a value list whose items are
// made from what the editor knows of the engine: counts from the link's editor
// end, texts and values of parameters read through its own "ui:ui-param"
// children, and the channel group of a group selector. "mode" chooses the maker:
//   "manual"               the base's items (its children in the text mark-up);
//   "audio-groups"         the name of every channel group;
//   "audio-curgroup"       the name of the selector's group;
//   "audio-channels"       "A", "B", ... per internal channel;
//   "audio-ins"            the input names, side-chain inputs between "(" and ")";
//   "audio-min-max"        "value-count" labels from automation 0 to 1 of "bridge"
//                          (in the "format-id" form), or from "min-value" to
//                          "max-value" printed with "format";
//   "audio-outs"           "OUT1", "OUT2", ...;
//   "audio-routing-labels" the channel routing of the selector's group in words
//                          (CValueListAudioRouting.cpp);
//   "audio-enum-value"     the names of an enumeration's values (or their numbers);
//   "audio-param-values"   the texts of every element of "bridge" in its group.
//
// Each ui-param child sits in a slot told by its name; while a required slot is
// missing or any registered ui-param is inactive the list is empty, without even
// the base's leading items. The list is rebuilt on "update-values" (also sent by
// the link's count events the mode needs), when a ui-param reports a change or
// the activity changes, on a "group-change" to another group and when
// "value-count" changes; nothing is cached between rebuilds.
//
// Outside input is held to what lists are made of: counts from the link (see
// CLinkCounts), "value-count" to 0..64 and an enumeration to 1024 values (beyond,
// the list ends there with one log line), the format to one number into a
// 48-byte buffer (CValueFormat).
//
// Main thread only; no lock.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CValueFormat.h"
#include "UI/Text/CValueList.h"

namespace kor {

class CAudioInterfaceClient;
class CParamGroupSelector;

class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
    using CObject::operator new;
    using CObject::operator delete;

    // The slots of the ui-params, told by their names.
    enum CParamSlot : int32_t {
        SlotGrouping = 0,        // "ui-param-grouping"
        SlotGroupNames = 1,      // "ui-param-group-names"
        SlotInChannelNames = 2,  // "ui-param-in-channel-names"
        SlotInRouting = 3,       // "ui-param-in-routing"
        SlotMSPairs = 6,         // "ui-param-ms-pairs"
        SlotSideChain = 7,       // "ui-param-sidechain"
        SlotChannelMute = 8,     // "ui-param-channel-mute"
        SlotValue = 9,           // "ui-param-value"
    };
    enum CMode : int32_t {
        ModeManual = 0,
        ModeGroups = 1,
        ModeCurGroup = 2,
        ModeChannels = 3,
        ModeIns = 4,
        ModeMinMax = 5,
        ModeOuts = 6,
        ModeRoutingLabels = 7,
        ModeEnumValue = 8,
        ModeParamValues = 9,
    };
    enum CRoutingLabelMode : int32_t { RoutingFull = 0, RoutingActiveChannels = 1, RoutingActiveGroups = 2 };

    struct CParamListItem {
        int32_t isActive = 0;
        // Not owned.
        CUIParam* param = nullptr;
    };

    static constexpr int kMaxValueCount = 64;
    static constexpr int kMaxEnumValues = 1024;
    static constexpr int kFormatBufferSize = 48;

    static CObject* create(const CObjectHandlers* handlers);
    // The value list's handlers, then "value-count" and "group-change".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrValueCount(CObject* object);
    static unsigned long _onGroupChange(CObject* object, CMap<CString, CAttribute>& args);

    ~CValueListAudio() override;
    // Reads the mode and what it needs, listens to the link's counts, links the
    // group selector and makes the ui-params.
    unsigned long init() override;
    unsigned long updateValues(CStringList& items) override;

    // --- The ui-params' owner ---
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;

    // --- Added virtual operations ---
    virtual unsigned long attrValueCount();
    virtual unsigned long onGroupChange(CMap<CString, CAttribute>& args);

    // Records the ui-param's activity and rebuilds when the all-active state changes.
    unsigned long checkParamActivation(CUIParam* param, bool active);
    // Finds the required "group-selector", takes its group and follows it.
    unsigned long linkToGroupSelector();
    // The items of "audio-routing-labels" (CValueListAudioRouting.cpp).
    unsigned long updateRoutingValues(CStringList& items);

    // The ui-param in a slot; null when the slot holds none.
    CUIParam* slotParam(int slot) const;
    // The slot of a ui-param's name; -1 for a name that has none.
    static int slotOfName(const CString& name);

    int32_t currentGroup = -1;
    // "format": applied to "audio-min-max" values without a bridge.
    CValueFormat format;
    // "format-id": the form "audio-min-max" asks of the bridge (-1: the element texts).
    int32_t formatId = -1;
    // Not owned.
    CParamGroupSelector* groupSelector = nullptr;
    // Not owned; null in the modes that need no counts.
    CAudioInterfaceClient* interfaceClient = nullptr;
    int32_t allActive = 1;
    int32_t hideReserve = 0;
    int32_t mode = ModeManual;
    CMap<int, CParamListItem> slotMap;
    CArray<int32_t, 32> requiredSlots;
    int32_t routingLabelMode = RoutingFull;
    int32_t valueCount = 0;
    double minimum = 0.0;
    double maximum = 0.0;

protected:
    CValueListAudio() = default;

private:
    // Makes a ui-param child on the bridge at bridgePath.
    unsigned long createParam(const char* name, const CString& bridgePath, bool withSelector);
    // The text of element i of the slot's ui-param (form 0); "?" for an empty one
    // when question is set.
    CString elementText(int slot, int i, bool question) const;
    // The items of the mode, appended.
    unsigned long makeItems(CStringList& items);
    void makeEnumValues(CStringList& items);

    // One log line per list for each limit that cut a list.
    bool valueCountLogged = false;
    bool enumLogged = false;
};

} // namespace kor
