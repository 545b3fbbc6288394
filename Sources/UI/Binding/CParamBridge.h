#pragma once
// kor::CParamBridge: the value interface of one parameter, which user-interface
// parameters, the value controller and the group objects hold and call. Every
// operation here is inert (queries answer 0, false, null or the empty text,
// actions do nothing); the editor's implementation over the engine-editor link is
// CParamBridgeAudio.
//
// Arguments: g a channel group, e an element, c a component (a position inside an
// element), mode a text form that the converters define (0: the ordinary text).
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioParamInfo;

class CParamBridge : public CObject {
public:
    ~CParamBridge() override;

    // --- Virtual operations, in slot order ---
    virtual double convertAutomationToRealValue(double value, int c);
    virtual CString convertAutomationToStringValue(double value, int c, int mode);
    virtual CString convertAutomationToStringValue(double value, int c);
    virtual CString convertRealToStringValue(double value, int c, int mode);
    virtual CString convertRealToStringValue(double value, int c);
    virtual void copyGroupToGroup(int sourceGroup, int targetGroup, int undoDataId);
    virtual void finishParamChange();
    // Writes one element's automation values to out.
    virtual void getAutomationValue(int g, int e, double* out);
    virtual double getDefAutomationValue(int e);
    virtual double getDefRealValue(int e);
    virtual CString getDefStringValue(int e, int mode);
    virtual CString getDefStringValue(int e);
    virtual int getElementCount(int g);
    virtual bool getHasChanged() const;
    virtual double getMaxValue(int c) const;
    virtual double getMinValue(int c) const;
    virtual CAudioParamInfo* getParamInfo();
    // Writes one element's real values to out.
    virtual void getRealValue(int g, int e, double* out);
    virtual void getStringValue(int g, int e, int c, CString& text, int mode);
    virtual void getStringValue(int g, int e, int c, CString& text);
    virtual bool isActive() const;
    virtual bool isDiscrete();
    virtual bool isSingleGroup();
    // e -1: every element of the group; g -1: every group.
    virtual void resetParam(int g, int e, int undoDataId, bool withUndo);
    virtual void setAutomationValue(int g, int e, const double* values);
    virtual void setAutomationValues(int g, int firstElement, int elementCount, const double* values,
                                     bool replacing);
    virtual void setRealValue(int g, int e, const double* values);
    virtual void setStringValue(int g, int e, int c, const CString& text);
    virtual void setUndoDataId(int undoDataId);
    virtual void startParamChange(int g, bool combinable, int combineId);

protected:
    CParamBridge() = default;
};

} // namespace kor
