#pragma once
// kor::CParamGroupSelector, class tag "ui:param-group-selector": the channel group
// the editor shows and edits, counted from 0 ("ui.groupsel" in the product's
// editor). Everything that follows the group reads getGroupIndex and listens to
// "group-change", whose int "index" is the new group.
//
// An index is taken only when the active-groups list ("active-groups-list", a
// value list whose values end in ";" and the group's number counted from 1) names
// it; otherwise the selector falls back to group 0, and so does a negative index.
// It checks again when the engine reports a new group count ("update-group-count"
// of "interface-client") and when the list changes. "group-index" sets the index
// and is never written back.
#include <cstdint>

#include "Core/Objects/CObject.h"

namespace kor {

class CAudioInterfaceClient;
class CValueList;

class CParamGroupSelector : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrGroupIndex(CObject* object);
    static unsigned long _onUpdateGroupCount(CObject* object);

    // Finds the required "interface-client" and listens to its group count.
    unsigned long init() override;
    // Finds "active-groups-list" (optional) and listens to its changes.
    unsigned long initChilds() override;

    // --- Virtual operations, in slot order ---
    virtual unsigned long attrGroupIndex();
    // Checks the current index again (a new group count, a changed list).
    virtual unsigned long onUpdateGroupCount();

    // The only way the index changes; announces a new index with "group-change".
    unsigned long setGroupIndex(int index);
    int getGroupIndex() const { return groupIndex; }

    // Not owned; null without "active-groups-list".
    CValueList* activeGroupsList = nullptr;
    int32_t groupIndex = 0;
    // Not owned.
    CAudioInterfaceClient* interfaceClient = nullptr;

protected:
    CParamGroupSelector() = default;
};

} // namespace kor
