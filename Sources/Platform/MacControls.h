#pragma once
// Headless controls in the form the system's code calls them: the static text
// control, whose text is set as a string (the data tag "cfst"), and the user
// pane, an empty control that an editor embeds in a host's window and draws
// itself. Nothing is drawn; a control keeps its window, bounds, container and
// text and counts its draws, which tests read. Controls are made and disposed on
// the main thread.
//
// Unlike the platform, disposing a container here does not dispose the controls
// embedded in it: they stay, embedded in nothing, until their owner disposes them.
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

// Feature of a user pane: other controls may be embedded in it.
constexpr UInt32 kControlSupportsEmbedding = 1u << 1;

enum : OSStatus {
    errDataNotSupported = -30580,
    errInvalidPartCode = -30565,
    errControlIsNotEmbedder = -30590,
};

// Makes a static text control in the window showing the text (null: empty); the
// control keeps a reference to the text.
OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text, const void* style,
                                 ControlRef* outControl);
// Sets a piece of the control's data: for kControlStaticTextCFStringTag, data
// points to a CFStringRef of size bytes, which the control retains (releasing the
// text it had). Other tags give errDataNotSupported.
// Makes a user pane control with the features (kControlSupportsEmbedding) in the
// window; paramErr without a window.
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl);
// Embeds the control in the container (taking it out of any earlier one). The
// container must be a user pane that supports embedding (errControlIsNotEmbedder)
// of the same window, and not the control itself or one embedded in it (paramErr).
OSErr EmbedControl(ControlRef control, ControlRef container);
// The container the control is embedded in; null when none.
OSErr GetSuperControl(ControlRef control, ControlRef* outContainer);
WindowRef GetControlOwner(ControlRef control);
Rect* GetControlBounds(ControlRef control, Rect* outBounds);
OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tagName, long size, const void* data);
void Draw1Control(ControlRef control);
// Disposes the control and releases its text; it leaves its container, and the
// controls embedded in it are left embedded in nothing.
void DisposeControl(ControlRef control);

// Queries of this stand-in: the control's text as UTF-16 units, and how often it was drawn.
std::u16string GetStaticTextForTesting(ControlRef control);
int GetControlDrawCountForTesting(ControlRef control);
