#pragma once
// kor::CMinMax, class tag "ui:min-max": an invisible object holding one value range
// for the views that show values on a scale (level meters, rulers). The range comes
// from "min" and "max", or, once two ui-param children named "ui-param-min" and
// "ui-param-max" are both registered, from the display values of their parameters
// (an empty range [0, 0] while either is inactive). Every change of an end by more
// than the double epsilon sends "min-max-update"; from the ui-params the event
// carries "min-max", this object's path. "is-log" and "scale-power" are read once,
// for the followers. Nothing checks that min lies below max.
#include "Core/Objects/CObject.h"
#include "UI/Binding/CUIParam.h"

namespace kor {

class CMinMax : public CObject, public CUIParamUpdateHandler {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrMin(CObject* object);
    static unsigned long _attrMax(CObject* object);

    ~CMinMax() override;

    // The object's init, then "is-log" and "scale-power".
    unsigned long init() override;

    // --- CUIParamUpdateHandler ---
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;
    // --- Own ---
    virtual unsigned long attrMin();
    virtual unsigned long attrMax();
    // The range from the two ui-params (see the class comment).
    unsigned long updateFromUIParam();

    bool isLog = false;
    bool isMinParamActive = false;
    bool isMaxParamActive = false;
    double min = 0.0;
    double max = 0.0;
    double scalePower = 0.0;
    // Children; not owned.
    CUIParam* minParam = nullptr;
    CUIParam* maxParam = nullptr;

protected:
    CMinMax() = default;

private:
    // The display value of one end's ui-param (0 when inactive or without bridge).
    static double endValue(CUIParam* param);
    // Sets an attribute's end and announces the change without parameters.
    unsigned long setEnd(double& end, const char* attribute);
};

} // namespace kor
