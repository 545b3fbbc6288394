#pragma once
// The undo record that parameter changes write into. The presets and undo side
// implements it; a parameter only hands it the states of a group before and after
// a change.
namespace kor {

class CString;
class CAudioParamStorage;

class CAudioParamUndoData {
public:
    virtual ~CAudioParamUndoData() = default;
    // Stores the group's current values of storage as the state before the change,
    // once per name and group within this record; absent: the group did not exist.
    virtual void storeOriginalData(const CString& name, int group, CAudioParamStorage& storage, bool absent) = 0;
    // For a name and group recorded by storeOriginalData, replaces the state after
    // the change by the group's current values; absent: the group no longer exists.
    virtual void storeNewData(const CString& name, int group, CAudioParamStorage& storage, bool absent) = 0;
};

} // namespace kor
