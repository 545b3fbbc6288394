#include "Platform/MacControls.h"

#include <algorithm>
#include <vector>

struct OpaqueControlRef {
    WindowRef window = nullptr;
    Rect bounds = {};
    UInt32 features = 0;
    bool userPane = false;
    ControlRef container = nullptr;
    std::vector<ControlRef> embedded;
    CFStringRef text = nullptr;
    int draws = 0;
};

namespace {

void leaveContainer(ControlRef control) {
    if (control->container != nullptr)
        std::erase(control->container->embedded, control);
    control->container = nullptr;
}

} // namespace

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text, const void*,
                                 ControlRef* outControl) {
    if (outControl == nullptr)
        return paramErr;
    ControlRef control = new OpaqueControlRef;
    control->window = window;
    if (bounds != nullptr)
        control->bounds = *bounds;
    if (text != nullptr)
        control->text = static_cast<CFStringRef>(CFRetain(text));
    *outControl = control;
    return noErr;
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl) {
    if (outControl == nullptr)
        return paramErr;
    *outControl = nullptr;
    if (window == nullptr || bounds == nullptr)
        return paramErr;
    ControlRef control = new OpaqueControlRef;
    control->window = window;
    control->bounds = *bounds;
    control->features = features;
    control->userPane = true;
    *outControl = control;
    return noErr;
}

OSErr EmbedControl(ControlRef control, ControlRef container) {
    if (control == nullptr || container == nullptr || control->window != container->window)
        return paramErr;
    if (!container->userPane || (container->features & kControlSupportsEmbedding) == 0)
        return static_cast<OSErr>(errControlIsNotEmbedder);
    for (ControlRef above = container; above != nullptr; above = above->container)
        if (above == control)
            return paramErr;
    leaveContainer(control);
    control->container = container;
    container->embedded.push_back(control);
    return noErr;
}

OSErr GetSuperControl(ControlRef control, ControlRef* outContainer) {
    if (control == nullptr || outContainer == nullptr)
        return paramErr;
    *outContainer = control->container;
    return noErr;
}

WindowRef GetControlOwner(ControlRef control) { return control != nullptr ? control->window : nullptr; }

Rect* GetControlBounds(ControlRef control, Rect* outBounds) {
    if (outBounds != nullptr)
        *outBounds = control != nullptr ? control->bounds : Rect{};
    return outBounds;
}

OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tagName, long size, const void* data) {
    if (control == nullptr || data == nullptr)
        return paramErr;
    if (part != kControlEntireControl)
        return static_cast<OSErr>(errInvalidPartCode);
    if (control->userPane || tagName != kControlStaticTextCFStringTag || size != static_cast<long>(sizeof(CFStringRef)))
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
    leaveContainer(control);
    for (ControlRef inner : control->embedded)
        inner->container = nullptr;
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
