// The editor's view component: its entry point and the building of each editor's
// object tree.
#include "Audio/AU/CAudioWrapperAUView.h"

#include "Core/Objects/CObject.h"
#include "Core/Services/CApplication.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

KOR_ERROR_SOURCE("Sources/Audio/AU/CAudioWrapperAUView")

using kor::CString;

// The second argument is passed to the view base unchanged; this file gives it no meaning of its
// own.
CAudioWrapperAUView::CAudioWrapperAUView(ComponentInstance instance) : AUCarbonViewBase(instance, 0.1f) {}

// Destroying the view also destroys the editor tree, so the tree never outlives the mEditAudioUnit
// member whose address it holds.
CAudioWrapperAUView::~CAudioWrapperAUView() { releaseViewRoot(); }

void CAudioWrapperAUView::releaseViewRoot() {
    // The field is cleared before the release, so the view never keeps a pointer to a released
    // root. A second call stops at this null check.
    if (viewRoot == nullptr)
        return;
    kor::CObject* root = viewRoot;
    viewRoot = nullptr;
    root->release();
}

OSStatus CAudioWrapperAUView::CreateCarbonView(AudioUnit inAudioUnit, WindowRef inWindow, ControlRef inParentControl,
                                               const Float32Point&, const Float32Point&, ControlRef& outControl) {
    // This is set first, so every failing return below leaves the host with no control.
    outControl = nullptr;
    // Stored before the tree is built, because "AudioUnitVarPtr" hands the tree the address of
    // this member rather than the unit itself.
    mEditAudioUnit = inAudioUnit;
    mCarbonWindow = inWindow;

    kor::CObject* root = nullptr;
    // Without an application object, the raise supplies the error code. Both paths then meet the
    // same check, which logs it.
    unsigned long err = kor::Application != nullptr
                            ? kor::Application->initRootObject(root, CString())
                            : thisSource.raise("@korstr_CAudioWrapperAUView_CreateCarbonView_NoApp No application "
                                               "object created.");
    if (err) {
        kor::CSystem::echoErrorCodeInfo(err);
        return kAudioUnitErr_FailedInitialization;
    }
    // An earlier tree is released only once a new root exists, so a failed initRootObject leaves
    // the tree already shown in place.
    releaseViewRoot();
    viewRoot = root;

    // What the description's objects read from their root: the link connector the
    // variable that holds the edited unit, the window the host's window and
    // control, the credits the technology's name. A failed write goes to the
    // log and the view goes on.
    kor::CErrorCodeInfo::echoAndRelease(viewRoot->setAttribute(CString("AudioUnitVarPtr"), static_cast<void*>(&mEditAudioUnit), true));
    kor::CErrorCodeInfo::echoAndRelease(viewRoot->setAttribute(CString("ParentWindow"), static_cast<void*>(inWindow), true));
    kor::CErrorCodeInfo::echoAndRelease(viewRoot->setAttribute(CString("ParentControl"), static_cast<void*>(inParentControl), true));
    kor::CErrorCodeInfo::echoAndRelease(viewRoot->setAttribute(CString("plugin-tech"), CString(kPluginTech), true));

    // A load failure logs the code and drops the half-built tree. The host then gets
    // kAudioUnitErr_InvalidParameter and no control.
    err = viewRoot->loadXMLData(CString("UserInterface.xml"), false);
    if (err) {
        kor::CSystem::echoErrorCodeInfo(err);
        releaseViewRoot();
        return kAudioUnitErr_InvalidParameter;
    }
    // With the default of nullptr, a tree whose window never set "OpControl" ends up at the
    // failure branch below.
    auto* pane = static_cast<ControlRef>(viewRoot->getPointerAttribute(CString("OpControl"), nullptr));
    if (pane == nullptr) {
        releaseViewRoot();
        return kAudioUnitErr_InvalidParameter;
    }
    outControl = pane;
    return noErr;
}

// Returning true for every event keeps them all away from the view base's own handling.
bool CAudioWrapperAUView::HandleEvent(EventRef) { return true; }

extern "C" ComponentResult CAudioWrapperAUViewEntry(ComponentParameters* params, void* storage) {
    // A null parameter block is refused before any selector is read.
    if (params == nullptr)
        return kAudio_ParamError;
    try {
        if (params->what == kComponentOpenSelect) {
            ComponentInstance instance = params->instance;
            auto* view = new CAudioWrapperAUView(instance);
            try {
                // If PostConstructor throws, the new view is deleted and the exception rethrown.
                // The instance storage is then never set, and the outer catch turns the exception
                // into the result.
                view->PostConstructor();
            } catch (...) {
                delete view;
                throw;
            }
            SetComponentInstanceStorage(instance, view);
            return noErr;
        }
        // For every selector other than open, storage is the view that open stored for this
        // instance.
        return AUCarbonViewBase::ComponentEntryDispatch(params, static_cast<CAudioWrapperAUView*>(storage));
    } catch (...) {
        return ComponentResultOfCurrentException();
    }
}
