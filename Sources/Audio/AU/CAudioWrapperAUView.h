#pragma once
// CAudioWrapperAUView, the editor's Carbon view component: a host finds it through
// the effect's list of view components ('auvw', the plug-in code, the vendor
// code), opens it for an effect instance and asks it to show itself in the host's
// window. Each request builds the editor as a fresh object tree of its own from
// the embedded description "UserInterface.xml"; the tree's window makes the pane
// the editor draws in and hands it back through the root's "OpControl", and the
// tree's link connector reaches the effect through the unit stored in the view.
//
// Everything here runs on the host's main thread.
#include "Platform/AudioUnit/AUCarbonViewBase.h"

namespace kor {
class CObject;
} // namespace kor

class CAudioWrapperAUView : public AUCarbonViewBase {
public:
    explicit CAudioWrapperAUView(ComponentInstance instance);
    // Releases the editor's tree (its link connector detaches from the effect).
    ~CAudioWrapperAUView() override;

    // Builds the editor for the unit inside the window and parent control; the
    // location and size are the description's to decide. An earlier tree of this
    // view is released first. No root object: kAudioUnitErr_FailedInitialization;
    // a description that does not load, or a tree that makes no pane:
    // kAudioUnitErr_InvalidParameter with no tree left.
    OSStatus CreateCarbonView(AudioUnit inAudioUnit, WindowRef inWindow, ControlRef inParentControl,
                              const Float32Point& inLocation, const Float32Point& inSize,
                              ControlRef& outControl) override;
    // Every event that reaches the view counts as handled.
    bool HandleEvent(EventRef event) override;
    using AUCarbonViewBase::HandleEvent;

    // The root of the editor's tree while one is shown; owned.
    kor::CObject* viewRoot = nullptr;

    // The credits' name of the plug-in technology (the root's "plugin-tech").
    static constexpr const char* kPluginTech = "AudioUnit PlugIn SDK by Apple, Inc.";

private:
    void releaseViewRoot();
};

// The view component's entry point (exported by the product's module): open makes
// the view, every other selector goes to the view base's dispatcher; an exception
// becomes the result (-108 for memory, a thrown integer its value, else -1).
extern "C" ComponentResult CAudioWrapperAUViewEntry(ComponentParameters* params, void* storage);
