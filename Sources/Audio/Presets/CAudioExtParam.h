#pragma once
// Host parameters ("audio:ext-param" in an "audio:ext-param-list"): each binds one
// value (one element of one channel group) of a collector's parameter to the
// host's automation value from 0.0 to 1.0, mapped through the parameter's first
// converter. Values set by the host become ordinary parameter changes (no undo
// record, no gesture); every other change of the bound value is announced to the
// host through the host bridge once the parameter's lock has been left (deferred
// to the root lock scope of the change). The position in the list is the host id.
//
// The automation value is atomic: the binding reads it without the lock.
#include <atomic>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/cptr.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamConverter;
class CAudioParamSync;
class CObjectHandlers;

class CAudioExtParam : public CObject {
public:
    // The longest host name, in characters.
    static constexpr int kMaxExtNameLength = 7;

    static CObject* create(const CObjectHandlers* handlers);

    CAudioExtParam();
    ~CAudioExtParam() override;

    unsigned long init() override;
    void releaseBridges() override;

    // A host-set automation value: applied as a parameter change made by this
    // object, in the caller's scope (a root of its own when null). Ignored for
    // an unassigned parameter and for the stored value.
    void setAutomationValueFromHost(double value, CAudioParamSync* sync = nullptr);
    // The automation value of a typed text (the default's when it cannot be parsed;
    // 0.5 for an unassigned parameter).
    double getAutomationValueFromString(const CString& text);
    // The default as an automation value (0.5 for an unassigned parameter).
    double getDefAutomationValue();
    // The short readout of an automation value (empty for an unassigned parameter).
    CString getParameterReadoutVal(double value);
    CString getParameterReadout();
    // The converter's unit label (empty for an unassigned parameter).
    CString getLabel();

    // Recomputes the automation value and, when it changed and a host bridge is
    // set, defers a host notice to sync's root. Called with the parameter's lock held.
    void updateAutomationValue(CAudioParamSync& sync);
    // Changes of the bound parameter, delivered by the collector's bridge base.
    void onEvent(const CBridgeEventData* data);

    double getAutomationValue() const { return automationValue.load(); }
    CAudioParam* getParam() const { return param; }

    int32_t group = 0;
    int32_t elementIndex = 0;
    CString extName;
    // Written by the plug-in core once the tree is built.
    int32_t hostIndex = 0;
    CAudioExtParamHostBridge* hostBridge = nullptr;
    std::atomic<double> automationValue{0.0};

private:
    class CParamBridge : public COwnedBridge<CAudioExtParam> {
    public:
        void onEvent(const CBridgeEventData* data) override { m_owner->onEvent(data); }
    };

    // The first converter of an assigned parameter, else null.
    CAudioParamConverter* converter() const;
    // The real value the host parameter reflects.
    double boundValue() const;
    // The default value at the element index, else the first default (0 without).
    double defaultValue() const;

    cptr<CAudioParamCollector*> collector;
    CAudioParam* param = nullptr;
    CParamBridge m_bridge;
};

// The host parameters in id order (the children that are host parameters, in the
// order they were added; not owned).
class CAudioExtParamList : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);

    unsigned long performAddChild(CObject* child) override;
    void performRemoveChild(CObject* child) override;

    int getCount() const { return params.getCount(); }
    CAudioExtParam* getParam(int index) const { return params[index]; }

private:
    CArray<CAudioExtParam*, 8 * static_cast<int>(sizeof(void*))> params;
};

} // namespace kor
