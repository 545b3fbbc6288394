#pragma once
// kor::CReadOut, class tag "ui:readout": a text view that shows one element of a
// parameter as text and takes a typed value. It makes its own ui-param child
// "ui-param" from "bridge", "group-selector" and "shared-attribute" (with
// "shared-attribute-name", the attribute of the shared object that holds the
// value); with neither a bridge nor a shared attribute it is a plain text view.
// It shows the parameter's text, or "default-value" when there is none (an
// inactive parameter), and is disabled while the element is negative or the
// parameter inactive.
//
// A committed edit goes to the parameter trimmed and otherwise as typed (an
// empty one as "default-value"), through the bridge's text conversion, as one
// change (one undo step); the read-out shows the parameter's text again at once,
// so a text the conversion rejects changes nothing. An edit equal to the present
// text does nothing.
//
// With "needs-ui-param-controller" it also makes a controller child, and a drag
// or the wheel over the text changes the value as on a knob; "ui-param-count-bridge"
// gives that controller a second ui-param, "ui-param-count", for its element
// count. The read-out follows "ui-param" only.
#include <cstdint>

#include "Core/Text/CString.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Text/CTextView.h"

namespace kor {

class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    // The text view's handlers, then "element".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrElement(CObject* object);

    ~CReadOut() override;

    // The text view's init, then the children.
    unsigned long init() override;
    // The text view's initChilds, then the element (the first text).
    unsigned long initChilds() override;

    unsigned long onMouseMove(CMap<CString, CAttribute>& args) override;
    unsigned long onMousePress(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseRelease(CMap<CString, CAttribute>& args) override;
    // A cancelled press ends the controller's gesture as a release does.
    unsigned long onMouseCancel() override;
    unsigned long onMouseWheel(CMap<CString, CAttribute>& args) override;
    // Applies a committed edit, then "text-changed".
    unsigned long handleTextChange() override;

    // --- CUIParamUpdateHandler ---
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;
    // --- Own ---
    virtual unsigned long attrElement();

    unsigned long checkActivity();

    // --- Fields ---
    // The text last taken from the parameter (before the fallback).
    CString valueText;
    // -1 until first set.
    int32_t element = -1;
    bool isSharedAttributeBound = false;
    // Not owned: children.
    CUIParam* uiParam = nullptr;
    CUIParamController* controller = nullptr;

protected:
    CReadOut() = default;

private:
    // The parameter's present text of the element ("" while inactive).
    CString parameterText();
};

} // namespace kor
