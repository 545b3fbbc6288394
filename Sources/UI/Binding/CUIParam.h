#pragma once
// kor::CUIParam ("ui:ui-param"): the editor's handle on one value that its parent
// shows and edits, and kor::CUIParamUpdateHandler, the interface of that parent (its
// owner): the ui-param registers with its owner, tells it when the value becomes
// available (activateParam, deactivateParam) and asks it to refresh
// (updateParamState).
//
// A ui-param is bound to one source: the elements of one channel group of a
// parameter bridge ("bridge", from element "element" on; the group is the one that
// "group-selector" holds, else "group"), or a shared attribute ("shared-attribute",
// its text in "shared-attribute-value"). Changes coming back from the engine reach
// the owner as updateParamState with the changed element range; while updates are
// held (holdUpdates) they are collected and delivered, merged into runs, by
// unholdUpdates.
//
// Values and the change bracket (CUIParamValues.cpp): reads come from the bridge's
// mirror; writes go to the bridge, and the writes between the outermost
// beginChange and endChange form one parameter change of the bridge, one undo
// record. The first write opens the record, so a bracket without writes opens none.
//
// Main thread only; no lock.
#include <cstdint>

#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CParamBridge;
class CParamGroupSelector;
class CSharedAttribute;
class CUIParam;

class CUIParamUpdateHandler : public CCheckedObject {
public:
    virtual ~CUIParamUpdateHandler();
    virtual void registerParam(CUIParam* param);
    virtual void activateParam(CUIParam* param);
    virtual void deactivateParam(CUIParam* param);
    // offset and count: the elements that changed, as element indexes of the
    // bridge's parameter in the ui-param's group; a count of 0 asks for a full
    // refresh.
    virtual unsigned long updateParamState(CUIParam* param, int offset, int count) = 0;
};

class CUIParam : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The object's handlers, then "element", "shared-attribute-value",
    // "group-change" and "param-change".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrElement(CObject* object);
    static unsigned long _attrSharedAttributeValue(CObject* object);
    static unsigned long _onGroupChange(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onParamChange(CObject* object, CMap<CString, CAttribute>& args);

    ~CUIParam() override;
    // Binds the owner and the source, registers, announces the first activity.
    unsigned long init() override;
    // Follows the bridge's "param-change"; asks the owner for a full refresh.
    unsigned long initChilds() override;

    // --- Added virtual operations ---
    virtual unsigned long attrElement();
    virtual unsigned long attrSharedAttributeValue();
    virtual unsigned long onGroupChange(CMap<CString, CAttribute>& args);
    virtual unsigned long onParamChange(CMap<CString, CAttribute>& args);

    // Recomputes the activity, tells the owner of a change; true when active.
    bool checkActiveState();

    // --- Hold of updates ---
    // Starts collecting the owner's refreshes; a second hold keeps what is collected.
    void holdUpdates();
    // Delivers what was collected, merged into runs of consecutive elements (one
    // full refresh when a group change, a shared value change or a change of count
    // 0 came in), and ends the hold.
    unsigned long unholdUpdates();

    // --- Values (CUIParamValues.cpp) ---
    // index counts from the ui-param's element in its group. Reads of an inactive
    // ui-param give 0 (the empty text); writes to it are dropped.
    double getRealValue(int index);
    double getAutomationValue(int index);
    void getStringValue(int index, CString& text, int mode);
    void setRealValue(int index, const double* value);
    void setAutomationValue(int index, const double* value);
    void setAutomationValues(int index, int count, const double* values);
    // A typed text: converted by the bridge's converter (a text it rejects changes
    // nothing), or the shared attribute's new value as it stands.
    void setStringValue(int index, const CString& text);
    // The number the display shows for an automation value under the converter of
    // the parameter's element (not offset by the ui-param's element): "2.5k" gives
    // 2500; 0 without a bridge or for a text that is no number.
    double getDisplayValue(double value, int element);

    // --- Range actions ---
    // Resets elements of the group through the bridge, an undo step of its own (-1:
    // every element); a shared attribute takes its "def-value".
    void reset(int index);
    // Copies the whole group to another group as one parameter change.
    void copyToGroup(int group);

    // --- Change bracket ---
    void beginChange(bool combinable, int combineId);
    void endChange();

    // --- Fields (owners read them; only the ui-param writes them) ---
    // Not owned; null when bound to a shared attribute.
    CParamBridge* bridge = nullptr;
    // Element offset: index 0 is this element of the bridge's parameter.
    int32_t element = 0;
    int32_t group = 0;
    // Not owned; null without "group-selector".
    CParamGroupSelector* groupSelector = nullptr;
    // While held: the element offsets whose refresh is owed; -1 stands for all.
    CMap<int, bool> pendingSet;
    bool active = false;
    // The outermost bracket started a parameter change that its end must finish.
    bool changeStarted = false;
    bool held = false;
    // The next write must first start a parameter change.
    bool pendingChangeStart = false;
    bool combinable = false;
    int32_t combineId = -1;
    // The parent seen as its update-handler interface; not owned.
    CUIParamUpdateHandler* owner = nullptr;
    // Not owned; null when bound to a bridge.
    CSharedAttribute* sharedAttribute = nullptr;
    // The last text received through "shared-attribute-value".
    CString sharedValueText;
    int32_t changeDepth = 0;

protected:
    CUIParam() = default;

private:
    // The activity rule without the owner's notification.
    bool computeActive() const;
    // Starts the armed parameter change, if any, before a write.
    void startPendingChange();
};

} // namespace kor
