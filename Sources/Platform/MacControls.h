#pragma once
// Headless controls in the form the system's code calls them. So far the static
// text control: its text is set as a string (the data tag "cfst") and it can be
// drawn and disposed. Nothing is drawn; the control keeps its text and counts its
// draws, which tests read. Controls are made and disposed on the main thread.
#include <string>

#include "Platform/CoreFoundation.h"
#include "Platform/FourCC.h"
#include "Platform/MacTypes.h"
#include "Platform/MacWindows.h"

struct OpaqueControlRef;
typedef OpaqueControlRef* ControlRef;
typedef SInt16 ControlPartCode;
typedef OSType ResType;

// The data tag of a static text control's text, as a CFStringRef.
constexpr ResType kControlStaticTextCFStringTag = fourCC("cfst");
constexpr ControlPartCode kControlEntireControl = 0;

enum : OSStatus {
    errDataNotSupported = -30580,
    errInvalidPartCode = -30565,
};

// Makes a static text control in the window showing the text (null: empty); the
// control keeps a reference to the text.
OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text, const void* style,
                                 ControlRef* outControl);
// Sets a piece of the control's data: for kControlStaticTextCFStringTag, data
// points to a CFStringRef of size bytes, which the control retains (releasing the
// text it had). Other tags give errDataNotSupported.
OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tagName, long size, const void* data);
void Draw1Control(ControlRef control);
// Disposes the control and releases its text.
void DisposeControl(ControlRef control);

// Queries of this stand-in: the control's text as UTF-16 units, and how often it was drawn.
std::u16string GetStaticTextForTesting(ControlRef control);
int GetControlDrawCountForTesting(ControlRef control);
