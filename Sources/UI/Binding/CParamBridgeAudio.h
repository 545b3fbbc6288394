#pragma once
// kor::CParamBridgeAudio, class tag "ui:param-bridge": the editor's mirror of one
// engine parameter ("param", a full path such as "plugin.modMain.drymix"),
// listened to through the editor end of the link ("interface-client").
//
// The way in: the engine answers a listen with the parameter's description
// (onParamInfoChange: the mirror takes its layout and defaults and the bridge
// announces "param-change" for groups 0 to 7 with "element-count" 0, a full
// refresh) and then with every change of its values, from any source, this
// editor's own included (onParamChange: the mirror applies it and the bridge
// announces "param-change" with "group", "element-offset", "element-count" and
// "is-replacing"). Every read and conversion is answered from the description and
// the mirror, never across the link.
//
// The way out (CParamBridgeAudioChanges.cpp): writes become change records
// (message 7) recorded in the open undo record; a gesture opens one record
// (message 0) named after the parameter and closes it (message 2); resets
// (message 8) and group copies are asked of the engine. The bridge never writes
// its own mirror when it sends: the change comes back as message 32.
//
// Changes from the engine are outside input: one outside groups 0 to 7, with a
// negative first element or count, or reaching beyond element 4096, is logged and
// ignored. Main thread only; no lock.
#include <cstdint>

#include "Audio/Link/CAudioInterfaceListeners.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/Foundation/CArray.h"
#include "UI/Binding/CParamBridge.h"

namespace kor {

class CAudioInterfaceClient;
class CAudioParamConverter;

class CParamBridgeAudio : public CParamBridge, public CAudioInterfaceParamListener {
public:
    // The channel groups a description announces, and the groups and elements a
    // change from the engine may address.
    static constexpr int kGroupCount = 8;
    // The most elements a change may reach (first element + count), from the
    // engine or from a write.
    static constexpr int kMaxElements = 4096;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrParam(CObject* object);

    ~CParamBridgeAudio() override;
    // Finds the required "interface-client".
    unsigned long init() override;
    // Stops listening and discards a record still open.
    void releaseBridges() override;

    // --- Reads and conversions ---
    double convertAutomationToRealValue(double value, int c) override;
    CString convertAutomationToStringValue(double value, int c, int mode) override;
    CString convertAutomationToStringValue(double value, int c) override;
    CString convertRealToStringValue(double value, int c, int mode) override;
    CString convertRealToStringValue(double value, int c) override;
    void getAutomationValue(int g, int e, double* out) override;
    double getDefAutomationValue(int e) override;
    double getDefRealValue(int e) override;
    CString getDefStringValue(int e, int mode) override;
    CString getDefStringValue(int e) override;
    int getElementCount(int g) override;
    bool getHasChanged() const override;
    double getMaxValue(int c) const override;
    double getMinValue(int c) const override;
    CAudioParamInfo* getParamInfo() override;
    void getRealValue(int g, int e, double* out) override;
    void getStringValue(int g, int e, int c, CString& text, int mode) override;
    void getStringValue(int g, int e, int c, CString& text) override;
    bool isActive() const override;
    bool isDiscrete() override;
    bool isSingleGroup() override;

    // --- Writes, gestures, undo, reset and copy (CParamBridgeAudioChanges.cpp) ---
    void copyGroupToGroup(int sourceGroup, int targetGroup, int undoDataId) override;
    void finishParamChange() override;
    void resetParam(int g, int e, int undoDataId, bool withUndo) override;
    void setAutomationValue(int g, int e, const double* values) override;
    void setAutomationValues(int g, int firstElement, int elementCount, const double* values,
                             bool replacing) override;
    void setRealValue(int g, int e, const double* values) override;
    void setStringValue(int g, int e, int c, const CString& text) override;
    void setUndoDataId(int undoDataId) override;
    void startParamChange(int g, bool combinable, int combineId) override;

    // --- Added virtual operations ---
    // "param" applied: stops listening to the old path, listens to the new one.
    virtual unsigned long attrParam();
    void onParamInfoChange(CInputStream& stream) override;
    void onParamChange(const CAudioParamChangeData& change) override;

    // The one sender of value changes: count elements from offset of group g.
    void setElements(int g, int offset, int count, const double* values, bool replacing);

    // The id under which the client delivers the parameter; -1 while not listening.
    int32_t listenId = -1;
    // Set by every change sent; cleared when a record is opened or adopted.
    bool hasChanged = false;
    // The description as last received; its valid flag is the bridge's activity.
    CAudioParamInfo description;
    // The copy of every group, element and text item of the parameter.
    CAudioParamStorage mirror;
    // The engine-side undo record changes go into; -1 for none.
    int32_t undoDataId = -1;
    CAudioInterfaceClient* interfaceClient = nullptr;

protected:
    CParamBridgeAudio() = default;

private:
    typedef CArray<double, 32> CValueBuffer;

    // The element that reads and writes start from: the mirror's element, else the
    // default element e, else default element 0; null while the mirror has no
    // layout or no defaults.
    const double* findElement(int g, int e) const;
    // The converter of a component of the description; null for a component it
    // does not have.
    const CAudioParamConverter* converterOf(int c) const;
    // Automation values of count elements to real values; false when a component
    // has no converter.
    bool toRealValues(int count, const double* values, CValueBuffer& real) const;
    // visual name + kind, followed by " (" group name ")" unless wholeParam.
    CString undoName(const char* kind, int g, bool wholeParam) const;
    void sendParamChange(int g, int offset, int count, const int* replacing);
};

} // namespace kor
