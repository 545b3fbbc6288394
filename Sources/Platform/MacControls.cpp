#include "Platform/MacControls.h"

struct OpaqueControlRef {
    WindowRef window = nullptr;
    CFStringRef text = nullptr;
    int draws = 0;
};

OSStatus CreateStaticTextControl(WindowRef window, const Rect*, CFStringRef text, const void*, ControlRef* outControl) {
    if (outControl == nullptr)
        return paramErr;
    ControlRef control = new OpaqueControlRef;
    control->window = window;
    if (text != nullptr)
        control->text = static_cast<CFStringRef>(CFRetain(text));
    *outControl = control;
    return noErr;
}

OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tagName, long size, const void* data) {
    if (control == nullptr || data == nullptr)
        return paramErr;
    if (part != kControlEntireControl)
        return static_cast<OSErr>(errInvalidPartCode);
    if (tagName != kControlStaticTextCFStringTag || size != static_cast<long>(sizeof(CFStringRef)))
        return static_cast<OSErr>(errDataNotSupported);
    CFStringRef text = *static_cast<const CFStringRef*>(data);
    if (text != nullptr)
        CFRetain(text);
    if (control->text != nullptr)
        CFRelease(control->text);
    control->text = text;
    return noErr;
}

void Draw1Control(ControlRef control) {
    if (control != nullptr)
        ++control->draws;
}

void DisposeControl(ControlRef control) {
    if (control == nullptr)
        return;
    if (control->text != nullptr)
        CFRelease(control->text);
    delete control;
}

std::u16string GetStaticTextForTesting(ControlRef control) {
    std::u16string units;
    if (control == nullptr || control->text == nullptr)
        return units;
    units.resize(static_cast<size_t>(CFStringGetLength(control->text)));
    CFStringGetCharacters(control->text, CFRangeMake(0, CFStringGetLength(control->text)),
                          reinterpret_cast<UniChar*>(units.data()));
    return units;
}

int GetControlDrawCountForTesting(ControlRef control) { return control ? control->draws : 0; }
