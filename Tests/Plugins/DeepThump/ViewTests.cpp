// The editor's view component on the fixture description (PluginFixture.h):
// how the effect names it, its entry point, and each editor's object tree built
// from "UserInterface.xml" inside the host's window. The editor window is a test
// class here ("test:window", below); the editor descriptions are
// Tests/Data/Descriptions/EditorView*.xml, registered as "UserInterface.xml" by
// the test that shows one. Each test runs in a child process of its own; in the
// sanitizer build the leak checker sees every tree, pane and view go.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Audio/AU/CAudioInterfaceBaseConnectorAU.h"
#include "Audio/AU/CAudioInterfaceClientConnectorAU.h"
#include "Audio/AU/CAudioWrapperAUView.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/System/CErrorCodeInfo.h"
#include "EditorViewResources.h"
#include "Platform/EventLoop.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"
#include "PluginFixture.h"
#include "Support/BuildPaths.h"
#include "Support/ClassRegistration.h"
#include "Support/GraphicsFixtures.h"
#include "Support/RecordingConsole.h"
#include "UI/Graphics/CPalette.h"
#include "UI/Window/CWindow.h"

KOR_ERROR_SOURCE("Tests/Plugins/ViewTests")

using namespace kor;
using kortest::ChildReport;
using pluginfixture::Instance;
namespace EditorViewResources = kor::embedded::EditorViewResources;

namespace {

// The editor window as a description makes it: it reads the host's window and
// control from its root, makes a user pane of its "width" and "height" in that
// window, embedded in that control, and sets the root's "OpControl" to it (unless
// "sets-op-control" is false). It disposes its pane when it goes. Live counts the
// windows that exist, MostLive the most that ever existed at once.
class TestWindow : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        auto* object = new TestWindow;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(CObjectHandlers& table) { CObject::registerHandlers(table); }

    TestWindow() {
        ++Live;
        MostLive = Live > MostLive ? Live : MostLive;
    }
    ~TestWindow() override {
        if (pane != nullptr)
            DisposeControl(pane);
        --Live;
    }

    unsigned long init() override {
        if (unsigned long err = CObject::init())
            return err;
        CObject* root = getRoot();
        auto* window = static_cast<WindowRef>(root->getPointerAttribute(CString("ParentWindow"), nullptr));
        auto* parent = static_cast<ControlRef>(root->getPointerAttribute(CString("ParentControl"), nullptr));
        const Rect bounds{0, 0, static_cast<SInt16>(getIntAttribute(CString("height"), 0)),
                          static_cast<SInt16>(getIntAttribute(CString("width"), 0))};
        // This editor needs the host's window: without one its pane fails as a pane
        // in a stale window would (the platform itself makes panes in no window).
        const OSStatus made = window == nullptr
                                  ? OSStatus(paramErr)
                                  : CreateUserPaneControl(window, &bounds, kControlSupportsEmbedding, &pane);
        if (made != noErr)
            return thisSource.at(getFullName()).raise("Unable to create the editor's pane (error %1).", itos(made));
        if (parent != nullptr && EmbedControl(pane, parent) != noErr)
            return thisSource.at(getFullName()).raise("Unable to embed the editor's pane.");
        LastPane = pane;
        if (getBoolAttribute(CString("sets-op-control"), true))
            return root->setAttribute(CString("OpControl"), static_cast<void*>(pane), true);
        return 0;
    }

    ControlRef pane = nullptr;
    static inline int Live = 0;
    static inline int MostLive = 0;
    static inline ControlRef LastPane = nullptr;
};

// Runs the body in a child on the fixture started up with the test window's class
// and, when editor is given, that editor description as "UserInterface.xml".
kortest::ChildResult withEditor(const unsigned char* editor, const std::function<void(ChildReport&)>& body) {
    return pluginfixture::withPluginCore([&](ChildReport& report) {
        kortest::registerClass<TestWindow>("test:window");
        if (editor != nullptr) {
            const CResourceReader::CResourceEntry rows[] = {{editor, "UserInterface.xml"},
                                                            {nullptr, nullptr}};
            CResourceReader::registerResources(rows);
        }
        body(report);
    });
}

// A host's window with the control it shows an editor in.
struct HostWindow {
    HostWindow() {
        const Rect bounds{0, 0, 600, 800};
        CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute, &bounds, &window);
        CreateUserPaneControl(window, &bounds, kControlSupportsEmbedding, &control);
    }
    ~HostWindow() {
        DisposeControl(control);
        DisposeWindow(window);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    WindowRef window = nullptr;
    ControlRef control = nullptr;
};

// One view component instance opened through the entry point, closed with the object.
struct View {
    View() {
        openResult = OpenComponentFromEntry(&CAudioWrapperAUViewEntry, nullptr, &component);
        if (openResult == noErr)
            view = static_cast<CAudioWrapperAUView*>(GetComponentInstanceStorage(component));
    }
    ~View() { close(); }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    OSStatus create(AudioUnit unit, WindowRef window, ControlRef parent, ControlRef& out) {
        const Float32Point location{10.0f, 20.0f};
        const Float32Point size{100.0f, 50.0f};
        return AudioUnitCarbonViewCreate(component, unit, window, parent, &location, &size, &out);
    }
    OSStatus close() {
        OSStatus result = noErr;
        if (component != nullptr)
            result = CloseComponent(component);
        component = nullptr;
        view = nullptr;
        return result;
    }

    OSStatus openResult = -1;
    AudioUnitCarbonView component = nullptr;
    CAudioWrapperAUView* view = nullptr;
};

std::string code(OSType c) {
    return std::string{static_cast<char>(c >> 24), static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                       static_cast<char>(c)};
}

std::string rectText(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

bool logHas(const kortest::RecordingConsole& console, const std::string& text) {
    for (const std::string& line : console.lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(AudioWrapperAUView, TheEffectDescribesOneViewComponentOfItsCodeAndVendor) {
    const kortest::ChildResult child = pluginfixture::withPluginCore([&](ChildReport& report) {
        Instance instance;
        UInt32 size = 0;
        Boolean writable = true;
        const OSStatus info = AudioUnitGetPropertyInfo(instance.component, kAudioUnitProperty_GetUIComponentList,
                                                       kAudioUnitScope_Global, 0, &size, &writable);
        ComponentDescription descriptions[2] = {};
        UInt32 bytes = sizeof descriptions;
        const OSStatus got = AudioUnitGetProperty(instance.component, kAudioUnitProperty_GetUIComponentList,
                                                  kAudioUnitScope_Global, 0, descriptions, &bytes);
        report["view"] = std::to_string(info) + " " + std::to_string(size / sizeof(ComponentDescription)) + " " +
                         std::to_string(got) + " " + code(descriptions[0].componentType) + " " +
                         code(descriptions[0].componentSubType) + " " + code(descriptions[0].componentManufacturer) +
                         " " + std::to_string(descriptions[0].componentFlags) + " " +
                         std::to_string(descriptions[0].componentFlagsMask);
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("view"), "0 1 0 auvw 9qkx Krvl 0 0");
}

TEST(AudioWrapperAUView, TheEntryOpensAViewAndPassesEveryOtherCallToTheViewBase) {
    const kortest::ChildResult child = withEditor(nullptr, [&](ChildReport& report) {
        {
            View view;
            report["open"] = std::to_string(view.openResult) + " " + std::to_string(view.view != nullptr) + " " +
                             std::to_string(view.view->viewRoot == nullptr) + " " +
                             std::to_string(view.view->GetComponentInstance() == view.component) + " " +
                             pluginfixture::number(view.view->GetNotificationInterval());
            report["version"] = std::to_string(GetComponentVersion(view.component));
            report["unknown"] = std::to_string(CallComponentDispatch(view.component, 77, nullptr));
            report["no-args"] = std::to_string(CallComponentDispatch(view.component, kAudioUnitCarbonViewCreateSelect,
                                                                     nullptr));
            report["no-params"] = std::to_string(CAudioWrapperAUViewEntry(nullptr, view.view));

            // Every event the view asks for counts as handled.
            EventTargetRef target = NewEventTarget();
            const EventTypeSpec type{fourCC("test"), 1};
            view.view->WantEventTypes(target, 1, &type);
            EventRef event = nullptr;
            CreateEvent(nullptr, fourCC("test"), 1, 0.0, kEventAttributeNone, &event);
            report["event"] = std::to_string(SendEventToEventTarget(event, target));
            ReleaseEvent(event);
            report["close"] = std::to_string(view.close());
            DisposeEventTarget(target);
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("open"), "0 1 1 1 0.100000001");
    EXPECT_EQ(child.report.at("version"), "0");
    EXPECT_EQ(child.report.at("unknown"), std::to_string(badComponentSelector));
    EXPECT_EQ(child.report.at("no-args"), std::to_string(kAudio_ParamError));
    EXPECT_EQ(child.report.at("no-params"), std::to_string(kAudio_ParamError));
    EXPECT_EQ(child.report.at("event"), "0");
    EXPECT_EQ(child.report.at("close"), "0");
}

TEST(AudioWrapperAUView, CreatingTheViewGivesTheTreeTheHostsWindowAndHandsBackTheWindowsPane) {
    const auto child = withEditor(EditorViewResources::EditorView_xml, [&](ChildReport& report) {
        Instance first;
        Instance second;
        HostWindow host;
        View view;
        ControlRef out = nullptr;
        report["result"] = std::to_string(view.create(first.component, host.window, host.control, out));
        CObject* root = view.view->viewRoot;
        report["tree"] = std::to_string(root != nullptr) + " " + std::to_string(TestWindow::Live);
        report["pane"] = std::to_string(out != nullptr && out == TestWindow::LastPane) + " " +
                         std::to_string(GetControlOwner(out) == host.window);
        ControlRef container = nullptr;
        GetSuperControl(out, &container);
        Rect bounds{};
        GetControlBounds(out, &bounds);
        report["placed"] = std::to_string(container == host.control) + " " + rectText(bounds);
        report["parents"] =
            std::to_string(root->getPointerAttribute(CString("ParentWindow"), nullptr) == host.window) + " " +
            std::to_string(root->getPointerAttribute(CString("ParentControl"), nullptr) == host.control);
        report["tech"] = root->getStringAttribute(CString("plugin-tech")).c_str();
        // "AudioUnitVarPtr" is the address of the view's own variable for the edited
        // unit: it lies inside the view and reads the unit of each request.
        void* variable = root->getPointerAttribute(CString("AudioUnitVarPtr"), nullptr);
        const auto at = reinterpret_cast<uintptr_t>(variable);
        const auto start = reinterpret_cast<uintptr_t>(view.view);
        report["variable"] = std::to_string(at >= start && at + sizeof(AudioUnit) <= start + sizeof(*view.view)) +
                             " " + std::to_string(*static_cast<AudioUnit*>(variable) == first.component);

        // A second request on the same view: the first tree goes before the second
        // is built, the variable stays and now holds the other unit.
        ControlRef again = nullptr;
        report["second"] = std::to_string(view.create(second.component, host.window, host.control, again));
        CObject* secondRoot = view.view->viewRoot;
        report["second-tree"] = std::to_string(TestWindow::Live) + " " + std::to_string(TestWindow::MostLive) + " " +
                                std::to_string(again == TestWindow::LastPane && again != nullptr);
        void* secondVariable = secondRoot->getPointerAttribute(CString("AudioUnitVarPtr"), nullptr);
        report["second-variable"] = std::to_string(secondVariable == variable) + " " +
                                    std::to_string(*static_cast<AudioUnit*>(secondVariable) == second.component);

        const OSStatus closed = view.close();
        report["close"] = std::to_string(closed) + " " + std::to_string(TestWindow::Live);
        first.close();
        second.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("result"), "0");
    EXPECT_EQ(child.report.at("tree"), "1 1");
    EXPECT_EQ(child.report.at("pane"), "1 1");
    EXPECT_EQ(child.report.at("placed"), "1 0,0,540,373");
    EXPECT_EQ(child.report.at("parents"), "1 1");
    EXPECT_EQ(child.report.at("tech"), "AudioUnit PlugIn SDK by Apple, Inc.");
    EXPECT_EQ(child.report.at("variable"), "1 1");
    EXPECT_EQ(child.report.at("second"), "0");
    EXPECT_EQ(child.report.at("second-tree"), "1 1 1");
    EXPECT_EQ(child.report.at("second-variable"), "1 1");
    EXPECT_EQ(child.report.at("close"), "0 0");
}

// A request that cannot build an editor leaves no tree and no pane behind, also
// when an editor was shown before.
TEST(AudioWrapperAUView, AnEditorThatCannotBeBuiltLeavesNoTree) {
    struct Case {
        const char* name;
        const unsigned char* editor; // null: no "UserInterface.xml"
        bool hostWindow;
        bool shownBefore;
        OSStatus result;
        const char* logged; // a line of the log that says why
    };
    const Case cases[] = {
        {"no description", nullptr, true, false, kAudioUnitErr_InvalidParameter, "UserInterface.xml"},
        {"no pane handed back", EditorViewResources::EditorViewNoPane_xml, true, false,
         kAudioUnitErr_InvalidParameter, "attr not found: OpControl (pointer)"},
        {"no host window", EditorViewResources::EditorView_xml, false, false,
         kAudioUnitErr_InvalidParameter, "Unable to create the editor's pane (error -50)."},
        {"no host window after a shown editor", EditorViewResources::EditorView_xml, false, true,
         kAudioUnitErr_InvalidParameter, "Unable to create the editor's pane (error -50)."},
    };
    for (const Case& c : cases) {
        const kortest::ChildResult child = withEditor(c.editor, [&](ChildReport& report) {
            Instance instance;
            HostWindow host;
            View view;
            ControlRef out = nullptr;
            if (c.shownBefore)
                report["before"] = std::to_string(view.create(instance.component, host.window, host.control, out));
            kortest::RecordingConsole console;
            out = reinterpret_cast<ControlRef>(&out); // anything but null
            const OSStatus result =
                view.create(instance.component, c.hostWindow ? host.window : nullptr, host.control, out);
            report["result"] = std::to_string(result);
            report["left"] = std::to_string(view.view->viewRoot == nullptr) + " " + std::to_string(out == nullptr) +
                             " " + std::to_string(TestWindow::Live);
            report["logged"] = std::to_string(logHas(console, c.logged));
            view.close();
            instance.close();
        });
        ASSERT_EQ(child.status, 0) << c.name << ": " << child.describeStatus();
        if (c.shownBefore) {
            EXPECT_EQ(child.report.at("before"), "0") << c.name;
        }
        EXPECT_EQ(child.report.at("result"), std::to_string(c.result)) << c.name;
        EXPECT_EQ(child.report.at("left"), "1 1 0") << c.name;
        EXPECT_EQ(child.report.at("logged"), "1") << c.name;
    }
}

// Without the application object (a start-up that failed) no root can be made.
TEST(AudioWrapperAUView, WithoutTheApplicationTheViewFailsToInitialise) {
    const kortest::ChildResult child = kortest::runInChild([&](ChildReport& report) {
        HostWindow host;
        View view;
        ControlRef out = nullptr;
        const OSStatus result = view.create(nullptr, host.window, host.control, out);
        report["result"] = std::to_string(result) + " " + std::to_string(view.view->viewRoot == nullptr) + " " +
                           std::to_string(out == nullptr);
        report["close"] = std::to_string(view.close());
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("result"), std::to_string(kAudioUnitErr_FailedInitialization) + " 1 1");
    EXPECT_EQ(child.report.at("close"), "0");
}

// What a host does with a module's two entry points: it registers them under the
// descriptions the module declares, opens the effect it looks for, asks it for
// its view components, finds the component registered under that description,
// opens it, has it create its view in the host's window and closes both again.
// The report's "control" holds whether a control came back and its bounds.
void showThroughTheHost(ComponentRoutineProcPtr effectEntry, ComponentRoutineProcPtr viewEntry, ChildReport& report) {
    const ComponentDescription effectDescription{kAudioUnitType_Effect, OSTypeCode("9qkx"), OSTypeCode("Krvl"), 0, 0};
    const ComponentDescription viewDescription{kAudioUnitCarbonViewComponentType, OSTypeCode("9qkx"),
                                               OSTypeCode("Krvl"), 0, 0};
    Component effectComponent = RegisterComponent(&effectDescription, effectEntry);
    Component viewComponent = RegisterComponent(&viewDescription, viewEntry);

    const ComponentDescription anyEffect{kAudioUnitType_Effect, 0, 0, 0, 0};
    AudioUnit unit = nullptr;
    Component effect = FindNextComponent(nullptr, &anyEffect);
    const OSStatus opened = OpenAComponent(effect, &unit);
    report["effect"] = std::to_string(effect == effectComponent) + " " + std::to_string(opened);
    ComponentDescription views[1] = {};
    UInt32 size = sizeof views;
    const OSStatus listed = AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global,
                                                 0, views, &size);
    Component found = FindNextComponent(nullptr, &views[0]);
    AudioUnitCarbonView view = nullptr;
    const OSStatus viewOpened = OpenAComponent(found, &view);
    report["view"] = std::to_string(listed) + " " + std::to_string(found == viewComponent) + " " +
                     std::to_string(viewOpened);

    HostWindow host;
    const Float32Point location{0.0f, 0.0f};
    const Float32Point extent{0.0f, 0.0f};
    ControlRef control = nullptr;
    report["create"] =
        std::to_string(AudioUnitCarbonViewCreate(view, unit, host.window, host.control, &location, &extent, &control));
    Rect bounds{};
    GetControlBounds(control, &bounds);
    report["control"] = std::to_string(control != nullptr) + " " + rectText(bounds);
    const OSStatus viewClosed = CloseComponent(view);
    report["close"] = std::to_string(viewClosed) + " " + std::to_string(CloseComponent(unit));
    UnregisterComponent(viewComponent);
    UnregisterComponent(effectComponent);
}

TEST(AudioWrapperAUView, AHostFindsTheViewThroughTheEffectAndShowsIt) {
    const auto child = withEditor(EditorViewResources::EditorView_xml, [&](ChildReport& report) {
        showThroughTheHost(&CAudioWrapperAUEntry, &CAudioWrapperAUViewEntry, report);
        report["left"] = std::to_string(TestWindow::Live) + " " + std::to_string(TestWindow::MostLive);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("effect"), "1 0");
    EXPECT_EQ(child.report.at("view"), "0 1 0");
    EXPECT_EQ(child.report.at("create"), "0");
    EXPECT_EQ(child.report.at("control"), "1 0,0,540,373");
    EXPECT_EQ(child.report.at("close"), "0 0");
    EXPECT_EQ(child.report.at("left"), "0 1");
}

// The same through the product's module as a host loads it: it exports the view's
// entry, and its own editor description builds the editor, whose control of
// 540 x 373 comes back to the host.
TEST(AudioWrapperAUView, TheProductsModuleShowsItsOwnEditorThroughTheHost) {
    kortest::TempFolder folder;
    const kortest::ChildResult child = kortest::runInChild([&](ChildReport& report) {
        kortest::usePreferencesIn(folder);
        void* module = dlopen(kortest::buildPath("KOR_COMPONENT_PATH").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            report["loaded"] = dlerror();
            return;
        }
        auto effectEntry = reinterpret_cast<ComponentRoutineProcPtr>(dlsym(module, "CAudioWrapperAUEntry"));
        auto viewEntry = reinterpret_cast<ComponentRoutineProcPtr>(dlsym(module, "CAudioWrapperAUViewEntry"));
        report["loaded"] = std::to_string(effectEntry != nullptr) + " " + std::to_string(viewEntry != nullptr);
        if (effectEntry != nullptr && viewEntry != nullptr)
            showThroughTheHost(effectEntry, viewEntry, report);
        dlclose(module);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("loaded"), "1 1");
    EXPECT_EQ(child.report.at("effect"), "1 0");
    EXPECT_EQ(child.report.at("view"), "0 1 0");
    EXPECT_EQ(child.report.at("create"), "0");
    EXPECT_EQ(child.report.at("control"), "1 0,0,540,373");
    EXPECT_EQ(child.report.at("close"), "0 0");
}

// An editor with the link: showing it attaches an editor to the effect, whose
// editor end hears the engine's sample rate on the next tick of the event loop;
// showing it again replaces that editor; closing the view detaches it.
TEST(AudioWrapperAUView, TheEditorsLinkAttachesWhileTheViewShowsIt) {
    const auto child = withEditor(EditorViewResources::EditorViewLink_xml, [&](ChildReport& report) {
        Instance instance;
        CAudioInterfaceBaseConnectorAU& base = *instance.effect->baseConnectorAU;
        pluginfixture::setFormat(instance.component, kAudioUnitScope_Input,
                                 AudioStreamFormatFloat32NonInterleaved(48000.0, 1));
        pluginfixture::setFormat(instance.component, kAudioUnitScope_Output,
                                 AudioStreamFormatFloat32NonInterleaved(48000.0, 2));
        report["init"] = std::to_string(AudioUnitInitialize(instance.component));
        HostWindow host;
        View view;
        ControlRef out = nullptr;
        const OSStatus created = view.create(instance.component, host.window, host.control, out);
        report["create"] = std::to_string(created) + " " + std::to_string(base.attachedClientCount());
        auto* connector = dynamic_cast<CAudioInterfaceClientConnectorAU*>(
            view.view->viewRoot->findObjectInternal(CString("ui.interface-client-connector")));
        auto* client =
            dynamic_cast<CAudioInterfaceClient*>(view.view->viewRoot->findObjectInternal(CString("ui.interface-client")));
        report["connector"] = connector != nullptr ? std::to_string(connector->getClientId()) + " " +
                                                         std::to_string(connector->getAudioUnit() == instance.component)
                                                   : "none";
        GetMainEventLoop()->advance(1.0 / 30.0 + 0.001);
        report["rate"] = client != nullptr ? pluginfixture::number(client->getSampleRate()) : "none";
        const OSStatus again = view.create(instance.component, host.window, host.control, out);
        report["again"] = std::to_string(again) + " " + std::to_string(base.attachedClientCount());
        const OSStatus closed = view.close();
        report["close"] = std::to_string(closed) + " " + std::to_string(base.attachedClientCount());
        instance.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("init"), "0");
    EXPECT_EQ(child.report.at("create"), "0 1");
    EXPECT_EQ(child.report.at("connector"), "0 1");
    EXPECT_EQ(child.report.at("rate"), "48000");
    EXPECT_EQ(child.report.at("again"), "0 1");
    EXPECT_EQ(child.report.at("close"), "0 0");
}

// A host that closes the effect while its editor is still shown: the editor's
// detach on the view's close meets a closed instance and is answered as a stale
// handle, and the view still closes cleanly.
TEST(AudioWrapperAUView, ClosingTheViewAfterTheEffectIsSafe) {
    const auto child = withEditor(EditorViewResources::EditorViewLink_xml, [&](ChildReport& report) {
        Instance instance;
        HostWindow host;
        View view;
        ControlRef out = nullptr;
        report["create"] = std::to_string(view.create(instance.component, host.window, host.control, out));
        report["effect"] = std::to_string(CloseComponent(instance.component));
        instance.component = nullptr;
        instance.effect = nullptr;
        GetMainEventLoop()->advance(1.0 / 30.0 + 0.001);
        report["view"] = std::to_string(view.close());
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("create"), "0");
    EXPECT_EQ(child.report.at("effect"), "0");
    EXPECT_EQ(child.report.at("view"), "0");
}

} // namespace

namespace {

// The palette "Default" of the shared tree, one plain colour, for editors of real views.
void addDefaultPalette() {
    CPalette palette;
    CColor grey;
    grey.opacity = 1.0;
    for (int i = 0; i < 256; ++i)
        grey.rampR[i] = grey.rampG[i] = grey.rampB[i] = static_cast<uint8_t>(i / 2);
    palette.setColor("Panel", grey);
    kortest::registerEmbedded("../../../Gfx/Palettes/ViewComponentDefault.pal", kortest::storeToBytes(palette));
    CObject* pal = CObject::SharedObject->findObjectInternal(CString("pal"));
    if (pal == nullptr)
        CErrorCodeInfo::release(CObject::SharedObject->createChild(pal, "core:object", "pal", false, nullptr, nullptr));
    CMap<CString, CAttribute> file;
    file.insertNode("file")->value.setString("../../../Gfx/Palettes/ViewComponentDefault.pal");
    CObject* made = nullptr;
    CErrorCodeInfo::release(pal->createChild(made, "palette", "Default", false, nullptr, &file));
}

} // namespace

TEST(AudioWrapperAUView, ARealEditorWindowBecomesThePaneOfTheHostsControl) {
    const auto child = withEditor(EditorViewResources::EditorViewWindow_xml, [&](ChildReport& report) {
        addDefaultPalette();
        Instance first;
        HostWindow host;
        const int windows = GetLiveWindowCount();
        const int controls = GetLiveControlCount();
        View view;
        ControlRef out = nullptr;
        report["result"] = std::to_string(view.create(first.component, host.window, host.control, out));
        auto* window = dynamic_cast<CWindow*>(
            view.view->viewRoot != nullptr ? view.view->viewRoot->findObjectInternal(CString("ui.main.window-renderer"))
                                           : nullptr);
        report["window"] = std::to_string(window != nullptr && window->isNativeCreated && window->isEmbedded);
        report["pane"] = std::to_string(window != nullptr && out == window->userPane) + " " +
                         std::to_string(HIViewGetSuperview(out) == host.control);
        report["own windows"] = std::to_string(GetLiveWindowCount() - windows);
        // Opening again leaves one tree: one window object, one pane.
        ControlRef again = nullptr;
        report["second"] = std::to_string(view.create(first.component, host.window, host.control, again));
        report["trees"] = std::to_string(CWindow::UniqueWindows.getCount()) + " " +
                          std::to_string(GetLiveControlCount() - controls);
        const OSStatus closed = view.close();
        EventLoop::main().advance(0);
        report["close"] = std::to_string(closed) + " " + std::to_string(CWindow::UniqueWindows.getCount()) + " " +
                          std::to_string(GetLiveWindowCount() - windows) + " " +
                          std::to_string(GetLiveControlCount() - controls);
        first.close();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("result"), "0");
    EXPECT_EQ(child.report.at("window"), "1");
    EXPECT_EQ(child.report.at("pane"), "1 1");
    EXPECT_EQ(child.report.at("own windows"), "1") << "only the hidden window of the editor's event bridge";
    EXPECT_EQ(child.report.at("second"), "0");
    EXPECT_EQ(child.report.at("trees"), "1 1");
    EXPECT_EQ(child.report.at("close"), "0 0 0 0");
}
