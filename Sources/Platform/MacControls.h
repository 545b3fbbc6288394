#pragma once
// Headless controls and views in the form the system's code calls them: the user
// pane (an empty control that an editor embeds in a host's window and draws
// itself), the static text control (its text set as a string, the data tag
// "cfst"), a window's root control and, in a compositing window, its root view
// and content view. Each control has an event target, bounds, a container and the
// controls embedded in it, and may have tracking areas.
//
// Bounds: in a compositing window a control's bounds (its frame) are relative to
// its container; in any other window they are window content coordinates. The
// root view and the content view of a compositing window cover its content.
//
// Drawing: a window has one framebuffer and an invalid region (MacWindows.h).
// HIViewSetNeedsDisplayInRect (compositing) and InvalWindowRect (others) add to
// that region and post one display pass to the main loop, however many rectangles
// come before it runs. The pass then, for each window with an invalid region:
// - compositing: sends kEventControlDraw to each control that the region touches,
//   containers before what they hold, with kEventParamDirectObject (the control)
//   and kEventParamCGContextRef: a context over the framebuffer, flipped (y
//   downwards from the control's top-left corner), clipped to the region within
//   the control and its containers;
// - others: sends kEventWindowUpdate to the window, whose standard handler (if
//   any) answers with BeginUpdate, kEventWindowDrawContent and EndUpdate; the
//   window's port context (QDBeginCGContext) is clipped to the region meanwhile.
// The region is emptied as the pass takes it, so what is invalidated while it
// draws is drawn by the next pass. Draw1Control draws a control and what it holds
// at once, the same way, clipped to the control.
//
// Mouse: a tracking area of a view reports kEventControlTrackingAreaEntered and
// kEventControlTrackingAreaExited (kEventParamHIViewTrackingArea) as the mouse
// comes into and leaves the view where it is not covered by another window.
//
// Controls are made and disposed on the main thread. Disposing a container does
// not dispose the controls embedded in it: they stay, embedded in nothing, until
// their owner disposes them. A disposed control's reference is refused
// (errUnknownControl, or a neutral answer), never followed.
#include <string>

#include "Platform/CoreFoundation.h"
#include "Platform/CoreGraphics.h"
#include "Platform/FourCC.h"
#include "Platform/MacTypes.h"
#include "Platform/MacWindows.h"

struct OpaqueControlRef;
typedef OpaqueControlRef* ControlRef;
typedef ControlRef HIViewRef;
typedef SInt16 ControlPartCode;
typedef OSType ResType;
struct OpaqueHIViewTrackingAreaRef;
typedef OpaqueHIViewTrackingAreaRef* HIViewTrackingAreaRef;
typedef UInt64 HIViewTrackingAreaID;
typedef const struct __HIShape* HIShapeRef;

struct HIViewID {
    OSType signature;
    SInt32 id;
};
// The content view of a compositing window.
constexpr HIViewID kHIViewWindowContentID = {fourCC("wind"), 1};

// The data tag of a static text control's text, as a CFStringRef.
constexpr ResType kControlStaticTextCFStringTag = fourCC("cfst");
constexpr ControlPartCode kControlEntireControl = 0;

// Feature of a user pane: other controls may be embedded in it.
constexpr UInt32 kControlSupportsEmbedding = 1u << 1;

enum : OSStatus {
    errDataNotSupported = -30580,
    errInvalidPartCode = -30565,
    errControlIsNotEmbedder = -30590,
    errUnknownControl = -30584,
    errRootAlreadyExists = -30595,
    errNoRootControl = -30600,
};

// ---- Controls ----

// Makes a static text control in the window showing the text (null: empty); the
// control keeps a reference to the text.
OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text, const void* style,
                                 ControlRef* outControl);
// Makes a user pane control with the features (kControlSupportsEmbedding) in the
// window, or in no window yet: a pane made without one joins the window of the
// container it is embedded in or added to.
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl);
// The root control of a window that is not compositing: made once, covering the
// content, embedding; errRootAlreadyExists when the window has one (a compositing
// window's root view is its root control).
OSStatus CreateRootControl(WindowRef window, ControlRef* outControl);
// errNoRootControl until one exists.
OSErr GetRootControl(WindowRef window, ControlRef* outControl);
// Embeds the control in the container (taking it out of any earlier one). The
// container must support embedding (a user pane with kControlSupportsEmbedding, a
// root control or view, the content view: else errControlIsNotEmbedder), be in
// the same window as the control unless the control has none yet, and be neither
// the control itself nor one embedded in it (paramErr).
OSErr EmbedControl(ControlRef control, ControlRef container);
// The container the control is embedded in; null when none.
OSErr GetSuperControl(ControlRef control, ControlRef* outContainer);
WindowRef GetControlOwner(ControlRef control);
EventTargetRef GetControlEventTarget(ControlRef control);
Rect* GetControlBounds(ControlRef control, Rect* outBounds);
// Sets the width and height, keeping the top-left corner (16-bit, clamped).
void SizeControl(ControlRef control, SInt16 width, SInt16 height);
// Sets a piece of the control's data: for kControlStaticTextCFStringTag, data
// points to a CFStringRef of size bytes, which the control retains (releasing the
// text it had). Other tags give errDataNotSupported.
OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tagName, long size, const void* data);
void Draw1Control(ControlRef control);
// Disposes the control, its tracking areas and its event target, and releases its
// text; it leaves its container, and the controls embedded in it are left
// embedded in nothing.
void DisposeControl(ControlRef control);

// ---- Views (HIToolbox) ----

// The root view of a compositing window; null for others.
HIViewRef HIViewGetRoot(WindowRef window);
// The view with that id at or below the start view; errUnknownControl when none.
OSStatus HIViewFindByID(HIViewRef startView, HIViewID id, HIViewRef* outView);
// Adds the view as the frontmost subview of the parent (EmbedControl's rules).
OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef newChild);
HIViewRef HIViewGetSuperview(HIViewRef view);
// Adds the rectangle (view coordinates; the whole view when null) to the window's
// invalid region, cut to the view, and posts the display pass. needsDisplay false
// changes nothing.
OSStatus HIViewSetNeedsDisplayInRect(HIViewRef view, const HIRect* rect, Boolean needsDisplay);
// A tracking area over the whole view (only a null shape is supported).
OSStatus HIViewNewTrackingArea(HIViewRef view, HIShapeRef shape, HIViewTrackingAreaID id,
                               HIViewTrackingAreaRef* outRef);
OSStatus HIViewGetTrackingAreaID(HIViewTrackingAreaRef area, HIViewTrackingAreaID* outID);
OSStatus HIViewDisposeTrackingArea(HIViewTrackingAreaRef area);

// ---- Of this stand-in ----

// The next CreateUserPaneControl fails with this result (noErr cancels).
void SetNextUserPaneCreationResult(OSStatus result);
// The control's text as UTF-16 units, and how often it was drawn (Draw1Control).
std::u16string GetStaticTextForTesting(ControlRef control);
int GetControlDrawCountForTesting(ControlRef control);
// The control's rectangle in its window's content coordinates; empty without a window.
PixelRect GetControlWindowRectForTesting(ControlRef control);
int GetLiveControlCount();
