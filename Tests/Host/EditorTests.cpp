// dthost's editor mode and its display driver: the desktop's keys, buttons and
// modifiers in the window system's terms (no display needed); dthost's editor
// options, its refusal without a display and its snapshot; and, under an X server
// (Xvfb in CI, .ci/run starts it), the product's editor window at each stored
// scale, every window shown pixel for pixel, real pointer and key input through
// XTest reaching the window system and the product's editor (the title's hint in
// the status line, a key typed into the edit box), and dthost's editor mode run to
// its end. Tests that need the X server are skipped without $DISPLAY. Nothing
// waits for the clock: the X calls wait for the server's answer, the editor's clock
// is the main loop's (dthost's own run is timed by its --quit-after).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Audio/AU/CAudioWrapperAUView.h"
#include "Core/Services/CApplicationData.h"
#include "Host/EditorDisplay.h"
#include "Host/EditorInput.h"
#include "HostTestSupport.h"
#include "Support/ProductEditor.h"
#include "Platform/CoreGraphics.h"
#include "Platform/EventLoop.h"
#include "Platform/InputInjection.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"
#include "Plugins/DeepThump/Application.h"
#include "Support/ChildProcess.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"
#include "Support/GoldenImages.h"
#include "Support/HeadlessWindows.h"
#include "Support/ProductStartUp.h"
#include "Support/ProductEffect.h"
#include "Support/TempFolder.h"
#include "Support/XServer.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CValueList.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Views/CWindowSharedData.h"
#include "UI/Window/CWindow.h"
#include "UI/Window/KeyCodes.h"

namespace kortest {
namespace {

// ---- The desktop's input in the window system's terms ----

// The Mac virtual key codes of the letters, digits and signs of a US keyboard:
// the character at index N has code N ('?' marks codes that are no such key).
constexpr char kMacKeyOrder[] = "asdfhgzxcv?bqweryt123465=97-80]ou[ip?lj'k;\\,/nm.";

SDL_Event keyDown(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event textInput(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
    return event;
}

// A window with the user focus that records the key and mouse events reaching it.
struct FocusedWindow {
    FocusedWindow() {
        ResetInjectedInput();
        const Rect bounds{100, 200, 400, 600};
        CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute, &bounds, &window);
        ShowWindow(window);
        InjectUserFocus(window);
        recorder = std::make_unique<EventRecorder>(
            GetWindowEventTarget(window),
            std::vector<EventTypeSpec>{{kEventClassKeyboard, kEventRawKeyDown},
                                       {kEventClassKeyboard, kEventRawKeyRepeat},
                                       {kEventClassMouse, kEventMouseDown},
                                       {kEventClassMouse, kEventMouseUp},
                                       {kEventClassMouse, kEventMouseMoved},
                                       {kEventClassMouse, kEventMouseWheelMoved}});
    }
    ~FocusedWindow() {
        recorder.reset();
        DisposeWindow(window);
        ResetInjectedInput();
        SDL_SetModState(KMOD_NONE);
    }
    WindowRef window = nullptr;
    std::unique_ptr<EventRecorder> recorder;
};

// What the editor's window makes of a key event: the framework's key code.
int32_t frameworkCode(const SeenEvent& key) {
    const int32_t code = kor::translateVirtualKey(key.keyCode);
    if (code != 0)
        return code;
    std::vector<uint16_t> units(key.text.begin(), key.text.end());
    return kor::keyTextCodePoint(units.data(), static_cast<int>(units.size()));
}

TEST(EditorInput, EveryFrameworkKeyLettersDigitsAndModifiersReachTheWindowAsTheEditorReadsThem) {
    FocusedWindow w;
    dthost::InputInjector input;
    struct Case {
        std::string name;
        std::vector<SDL_Event> events;
        UInt32 kind;
        UInt32 virtualKey;
        UInt32 modifiers;
        int32_t code;
    };
    std::vector<Case> cases = {
        {"Return", {keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN)}, kEventRawKeyDown, 0x24, 0, kor::kKeyEnter},
        {"keypad Enter", {keyDown(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)}, kEventRawKeyDown, 0x4C, 0, kor::kKeyEnter},
        {"Tab", {keyDown(SDL_SCANCODE_TAB, SDLK_TAB)}, kEventRawKeyDown, 0x30, 0, kor::kKeyTab},
        {"Escape", {keyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}, kEventRawKeyDown, 0x35, 0, kor::kKeyEscape},
        {"Backspace", {keyDown(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)}, kEventRawKeyDown, 0x33, 0,
         kor::kKeyBackspace},
        {"Delete", {keyDown(SDL_SCANCODE_DELETE, SDLK_DELETE)}, kEventRawKeyDown, 0x75, 0, kor::kKeyDelete},
        {"Home", {keyDown(SDL_SCANCODE_HOME, SDLK_HOME)}, kEventRawKeyDown, 0x73, 0, kor::kKeyHome},
        {"End", {keyDown(SDL_SCANCODE_END, SDLK_END)}, kEventRawKeyDown, 0x77, 0, kor::kKeyEnd},
        {"Page Up", {keyDown(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP)}, kEventRawKeyDown, 0x74, 0, kor::kKeyPageUp},
        {"Page Down", {keyDown(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN)}, kEventRawKeyDown, 0x79, 0,
         kor::kKeyPageDown},
        {"Left", {keyDown(SDL_SCANCODE_LEFT, SDLK_LEFT)}, kEventRawKeyDown, 0x7B, 0, kor::kKeyLeft},
        {"Right", {keyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT)}, kEventRawKeyDown, 0x7C, 0, kor::kKeyRight},
        {"Down", {keyDown(SDL_SCANCODE_DOWN, SDLK_DOWN)}, kEventRawKeyDown, 0x7D, 0, kor::kKeyDown},
        {"Up", {keyDown(SDL_SCANCODE_UP, SDLK_UP)}, kEventRawKeyDown, 0x7E, 0, kor::kKeyUp},
        {"Space", {keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE), textInput(" ")}, kEventRawKeyDown, 0x31, 0, ' '},
        // Modifiers: Ctrl is command (a key held with it types nothing: its own
        // character goes), Shift shift, Alt option, Super control, Caps Lock alpha lock.
        {"Ctrl+c", {keyDown(SDL_SCANCODE_C, 'c', KMOD_LCTRL)}, kEventRawKeyDown, 0x08, cmdKey, 'c'},
        {"Ctrl+Shift+z", {keyDown(SDL_SCANCODE_Z, 'z', KMOD_RCTRL | KMOD_LSHIFT)}, kEventRawKeyDown, 0x06,
         cmdKey | shiftKey, 'z'},
        {"Shift+a", {keyDown(SDL_SCANCODE_A, 'a', KMOD_LSHIFT), textInput("A")}, kEventRawKeyDown, 0x00, shiftKey,
         'A'},
        {"Alt+e", {keyDown(SDL_SCANCODE_E, 'e', KMOD_RALT), textInput("\xC3\xA9")}, kEventRawKeyDown, 0x0E,
         optionKey, 0xE9},
        {"Super+Home", {keyDown(SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LGUI)}, kEventRawKeyDown, 0x73, controlKey,
         kor::kKeyHome},
        {"Caps Lock+q", {keyDown(SDL_SCANCODE_Q, 'q', KMOD_CAPS), textInput("Q")}, kEventRawKeyDown, 0x0C, alphaLock,
         'Q'},
        {"a repeated", {keyDown(SDL_SCANCODE_A, 'a', KMOD_NONE, true), textInput("a")}, kEventRawKeyRepeat, 0x00, 0,
         'a'},
        {"a character above U+FFFF", {keyDown(SDL_SCANCODE_G, 'g'), textInput("\xF0\x9F\x98\x80")}, kEventRawKeyDown,
         0x05, 0, 0x1F600},
        // A key of no text event (a function key): its own text, none.
        {"F5", {keyDown(SDL_SCANCODE_F5, SDLK_F5)}, kEventRawKeyDown, 0x60, 0, 0},
    };
    for (int i = 0; i < 26; ++i) {
        const char letter = static_cast<char>('a' + i);
        const char text[2] = {letter, 0};
        cases.push_back({std::string(1, letter),
                         {keyDown(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), letter), textInput(text)},
                         kEventRawKeyDown,
                         static_cast<UInt32>(std::string(kMacKeyOrder).find(letter)),
                         0,
                         letter});
    }
    for (int i = 0; i < 10; ++i) {
        const char digit = static_cast<char>('0' + i);
        const char text[2] = {digit, 0};
        // SDL's digit scancodes run 1 .. 9, 0.
        const auto scancode = static_cast<SDL_Scancode>(i == 0 ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + (i - 1));
        cases.push_back({std::string(1, digit),
                         {keyDown(scancode, digit), textInput(text)},
                         kEventRawKeyDown,
                         static_cast<UInt32>(std::string(kMacKeyOrder).find(digit)),
                         0,
                         digit});
    }
    for (const Case& c : cases) {
        w.recorder->events.clear();
        for (const SDL_Event& event : c.events)
            input.handle(event, nullptr);
        input.flush();
        ASSERT_EQ(w.recorder->events.size(), 1u) << c.name;
        const SeenEvent& seen = w.recorder->events[0];
        EXPECT_EQ(seen.kind, c.kind) << c.name;
        EXPECT_EQ(seen.keyCode, c.virtualKey) << c.name;
        EXPECT_EQ(seen.modifiers, c.modifiers) << c.name;
        EXPECT_EQ(frameworkCode(seen), c.code) << c.name;
    }

    // Text without a key (an input method's) comes as one key per code point;
    // modifier keys alone and keys of no Mac code send nothing.
    w.recorder->events.clear();
    input.handle(textInput("x\xE2\x82\xAC"), nullptr);
    input.handle(keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), nullptr);
    input.handle(keyDown(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION), nullptr);
    input.flush();
    ASSERT_EQ(w.recorder->events.size(), 2u);
    EXPECT_EQ(w.recorder->events[0].keyCode, dthost::kTextOnlyVirtualKey);
    EXPECT_EQ(frameworkCode(w.recorder->events[0]), 'x');
    EXPECT_EQ(frameworkCode(w.recorder->events[1]), 0x20AC);
}

TEST(EditorInput, ButtonsAndTheWheelArriveAtTheirGlobalPointsAndSuperClickIsTheSimulatedRightClick) {
    FocusedWindow w;
    dthost::InputInjector input;
    auto button = [](Uint32 type, Uint8 which, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = which;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        return event;
    };
    struct Case {
        const char* name;
        Uint8 sdlButton;
        SDL_Keymod held;
        EventMouseButton button;
        UInt32 modifiers;
    };
    const Case cases[] = {
        {"left", SDL_BUTTON_LEFT, KMOD_NONE, kEventMouseButtonPrimary, 0},
        {"right", SDL_BUTTON_RIGHT, KMOD_NONE, kEventMouseButtonSecondary, 0},
        {"middle", SDL_BUTTON_MIDDLE, KMOD_NONE, kEventMouseButtonTertiary, 0},
        // The window turns control with the primary button into "button" 82 ('R').
        {"Super+left", SDL_BUTTON_LEFT, KMOD_LGUI, kEventMouseButtonPrimary, controlKey},
        {"Ctrl+left", SDL_BUTTON_LEFT, KMOD_LCTRL, kEventMouseButtonPrimary, cmdKey},
    };
    for (const Case& c : cases) {
        w.recorder->events.clear();
        SDL_SetModState(c.held);
        GetMainEventLoop()->advance(1.0); // no double clicks
        input.handle(button(SDL_MOUSEBUTTONDOWN, c.sdlButton, 10, 20), w.window);
        input.handle(button(SDL_MOUSEBUTTONUP, c.sdlButton, 10, 20), w.window);
        ASSERT_EQ(w.recorder->events.size(), 2u) << c.name;
        EXPECT_EQ(w.recorder->events[0].kind, kEventMouseDown) << c.name;
        EXPECT_EQ(w.recorder->events[1].kind, kEventMouseUp) << c.name;
        EXPECT_EQ(w.recorder->events[0].button, c.button) << c.name;
        EXPECT_EQ(w.recorder->events[0].modifiers, c.modifiers) << c.name;
        EXPECT_EQ(w.recorder->events[0].location.x, 210.0) << c.name;
        EXPECT_EQ(w.recorder->events[0].location.y, 120.0) << c.name;
    }
    SDL_SetModState(KMOD_NONE);
    w.recorder->events.clear();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    wheel.wheel.mouseX = 30;
    wheel.wheel.mouseY = 40;
    input.handle(wheel, w.window);
    ASSERT_EQ(w.recorder->events.size(), 1u);
    EXPECT_EQ(w.recorder->events[0].wheelDelta, 2);
    EXPECT_EQ(w.recorder->events[0].location.x, 230.0);
    EXPECT_EQ(w.recorder->events[0].location.y, 140.0);
}

TEST(EditorInput, TextOfTheDesktopIsDecodedWholeAndIllFormedBytesReadAsReplacement) {
    EXPECT_EQ(dthost::decodeUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), U"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(dthost::decodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");       // overlong
    EXPECT_EQ(dthost::decodeUtf8("\xED\xA0\x80x"), U"\uFFFDx");       // a surrogate
    EXPECT_EQ(dthost::decodeUtf8("\xE2\x82"), U"\uFFFD");             // cut short
    EXPECT_EQ(dthost::decodeUtf8("\xF4\x90\x80\x80"), U"\uFFFD");     // above U+10FFFF
}

// ---- dthost's editor mode ----

// Runs dthost on the product with the Preferences folders in the folder and the
// environment variables given (an empty value removes the variable).
ToolResult runEditorHost(const TempFolder& folder, std::vector<std::string> arguments,
                         const std::map<std::string, std::string>& environment = {}) {
    std::map<std::string, std::string> saved;
    std::map<std::string, std::string> all = environment;
    all["XDG_CONFIG_HOME"] = folder.path("user");
    all["XDG_CONFIG_DIRS"] = folder.path("machine");
    for (const auto& [name, value] : all) {
        const char* old = std::getenv(name.c_str());
        saved[name] = old != nullptr ? std::string(1, '=') + old : "";
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    const ToolResult result = runProductHost(std::move(arguments));
    for (const auto& [name, value] : saved) {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str() + 1, 1);
    }
    return result;
}

TEST(DthostEditor, OptionsThatDoNotGoTogetherAreUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--editor", "--editor-snapshot", "x.png"}, "give one"},
        {{"--editor", "-o", "out.wav"}, "renders to no file"},
        {{"--editor", "--bench"}, "renders to no file"},
        {{"--after", "2", "--editor"}, "--after goes with --editor-snapshot"},
        {{"--quit-after", "2", "--editor-snapshot", "x.png"}, "--quit-after goes with --editor"},
        {{"--editor", "--quit-after", "0"}, "above 0 seconds"},
        {{"--editor", "--quit-after", "-1"}, "is not a time in seconds"},
        {{"--editor-snapshot", "x.png", "--after", "1e9"}, "is not a time in seconds"},
        {{"--editor-snapshot", ""}, "the file name is empty"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const ToolResult result = runEditorHost(folder, c.arguments);
        EXPECT_EQ(result.exitCode, 2) << describe(result);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << describe(result);
    }
}

TEST(DthostEditor, WithoutADisplayTheEditorIsRefusedWithSdlsReason) {
    TempFolder folder;
    const ToolResult result = runEditorHost(folder, {"--editor", "--quit-after", "1"},
                                            {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    EXPECT_NE(result.err.find("dthost: No display for the editor (x11 not available)"), std::string::npos)
        << describe(result);
}

struct SnapshotCase {
    const char* stored; // the stored scale; null: none stored (1.0)
    int width;
    int height;
    const char* golden;
    const char* label;
};

class DthostSnapshot : public ::testing::TestWithParam<SnapshotCase> {};

// The snapshot at each stored scale, the scale read from a temporary settings
// folder: the picture has the scaled size and matches its golden picture (each
// channel within 2 of it).
TEST_P(DthostSnapshot, TheSnapshotDrawsTheEditorWithoutADisplayAsTheGoldenPicture) {
    const SnapshotCase c = GetParam();
    TempFolder folder;
    if (c.stored != nullptr)
        storeScale(folder, c.stored);
    const std::string picture = folder.path("editor.png");
    const ToolResult result =
        runEditorHost(folder, {"--editor-snapshot", picture, "--after", "0.5"}, {{"DISPLAY", ""}});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const std::string size = "(" + std::to_string(c.width) + " x " + std::to_string(c.height) + ")";
    EXPECT_NE(result.err.find("wrote " + picture + " " + size), std::string::npos) << describe(result);
    Framebuffer written;
    ASSERT_EQ(LoadFramebufferPNG(picture, &written), noErr);
    EXPECT_EQ(written.width, c.width);
    EXPECT_EQ(written.height, c.height);
    EXPECT_TRUE(matchesGolden(written, c.golden, 2));
}

INSTANTIATE_TEST_SUITE_P(Scales, DthostSnapshot,
                         ::testing::Values(SnapshotCase{"0.8", 432, 298, "Host/EditorSnapshot_0_8", "0_8"},
                                           SnapshotCase{nullptr, 540, 373, "Host/EditorSnapshot", "1_0"},
                                           SnapshotCase{"1.25", 675, 466, "Host/EditorSnapshot_1_25", "1_25"}),
                         [](const ::testing::TestParamInfo<SnapshotCase>& info) {
                             return std::string("scale_") + info.param.label;
                         });

// ---- Under the X server ----

// Compares what the X server shows in a window with a framebuffer, exactly.
std::string compareShown(XServer& x, SDL_Window* sdlWindow, WindowRef window) {
    Framebuffer expected, shown;
    if (CopyWindowFramebuffer(window, &expected) != noErr)
        return "no framebuffer";
    if (!x.readWindow(XServer::windowOf(sdlWindow), shown))
        return "no X window";
    const PictureDifference d = comparePictures(shown, expected, 0);
    return d.within() ? "equal" : describe(d, 0);
}

class EditorUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer().isOpen())
            GTEST_SKIP() << XServer::skipReason();
        turn_ = std::make_unique<XServerTurn>();
    }
    void TearDown() override { turn_.reset(); }

private:
    std::unique_ptr<XServerTurn> turn_;
};

struct ScaleCase {
    const char* stored;
    int width;
    int height;
};

class EditorScaleUnderX : public EditorUnderX, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(EditorScaleUnderX, TheMainWindowOpensAtTheStoredScaleAndShowsItsFramebuffer) {
    const ScaleCase scale = GetParam();
    TempFolder folder;
    storeUIScale(folder, scale.stored);
    const ChildResult child = runInChild([&](ChildReport& report) {
        if (!startUpProduct(folder)) {
            report["started"] = "no";
            return;
        }
        {
            ProductEditor editor;
            report["create"] = std::to_string(editor.created);
            dthost::EditorDisplay display(editor.window, "Deep Thump");
            GetMainEventLoop()->advance(0.1);
            display.pump();
            XServer x;
            int width = 0, height = 0;
            x.windowSize(XServer::windowOf(display.sdlWindow(editor.window)), width, height);
            report["size"] = std::to_string(width) + " x " + std::to_string(height);
            report["shown"] = compareShown(x, display.sdlWindow(editor.window), editor.window);
            report["presents"] = std::to_string(display.presentCount() > 0);
        }
        kor::unloadApplication();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.count("started"), 0u);
    EXPECT_EQ(child.report.at("create"), "0");
    EXPECT_EQ(child.report.at("size"), std::to_string(scale.width) + " x " + std::to_string(scale.height));
    EXPECT_EQ(child.report.at("shown"), "equal");
    EXPECT_EQ(child.report.at("presents"), "1");
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorScaleUnderX,
                         ::testing::Values(ScaleCase{"0.8", 432, 298}, ScaleCase{"1.0", 540, 373},
                                           ScaleCase{"1.25", 675, 466}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                             std::string name = info.param.stored;
                             name[1] = '_';
                             return "scale_" + name;
                         });

// Paints a window's content with a pattern of its own: bands of colour that
// differ in every channel from pixel to pixel.
void paintPattern(WindowRef window, int seed) {
    Rect port{};
    GetWindowPortBounds(window, &port);
    SolidImage pattern(port.right, port.bottom, 0, 0, 0);
    for (int y = 0; y < port.bottom; ++y)
        for (int x = 0; x < port.right; ++x) {
            uint8_t* p = pattern.pixels.data() + (static_cast<size_t>(y) * port.right + x) * 4;
            p[1] = static_cast<uint8_t>(x * 7 + seed);
            p[2] = static_cast<uint8_t>(y * 3 + seed * 5);
            p[3] = static_cast<uint8_t>(x + y + seed * 11);
        }
    CGContextRef context = nullptr;
    ASSERT_EQ(QDBeginCGContext(GetWindowPort(window), &context), noErr);
    const HIRect whole = CGRectMake(0, 0, port.right, port.bottom);
    HIViewDrawCGImage(context, &whole, pattern.image);
    QDEndCGContext(GetWindowPort(window), &context);
}

TEST_F(EditorUnderX, EveryVisibleWindowIsShownPixelForPixelWhereItLiesBesideTheMainWindow) {
    const ChildResult child = runInChild([&](ChildReport& report) {
        const Rect mainBounds{100, 100, 250, 300};
        const Rect popupBounds{260, 130, 320, 210}; // below the main window: X shows neither over the other
        WindowRef main = nullptr, popup = nullptr, hidden = nullptr;
        CreateNewWindow(kDocumentWindowClass, kWindowStandardHandlerAttribute, &mainBounds, &main);
        CreateNewWindow(kPlainWindowClass, kWindowNoTitleBarAttribute, &popupBounds, &popup);
        CreateNewWindow(kPlainWindowClass, kWindowNoTitleBarAttribute, &popupBounds, &hidden);
        ShowWindow(main);
        ShowWindow(popup);
        paintPattern(main, 1);
        paintPattern(popup, 2);
        {
            dthost::EditorDisplay display(main, "Patterns");
            InvalWindowRect(main, &mainBounds);
            GetMainEventLoop()->advance(0);
            display.pump();
            XServer x;
            report["main"] = compareShown(x, display.sdlWindow(main), main);
            report["popup"] = compareShown(x, display.sdlWindow(popup), popup);
            report["hidden"] = std::to_string(display.sdlWindow(hidden) == nullptr);
            int w = 0, h = 0;
            x.windowSize(XServer::windowOf(display.sdlWindow(popup)), w, h);
            int mainX = 0, mainY = 0, popupX = 0, popupY = 0;
            SDL_GetWindowPosition(display.sdlWindow(main), &mainX, &mainY);
            SDL_GetWindowPosition(display.sdlWindow(popup), &popupX, &popupY);
            report["popup place"] = std::to_string(popupX - mainX) + "," + std::to_string(popupY - mainY) + " " +
                                    std::to_string(w) + " x " + std::to_string(h);
            // A new picture is shown after the next display pass.
            paintPattern(main, 3);
            InvalWindowRect(main, &mainBounds);
            GetMainEventLoop()->advance(0);
            report["repainted"] = compareShown(x, display.sdlWindow(main), main);
            HideWindow(popup);
            display.pump();
            report["popup hidden"] = std::to_string(display.sdlWindow(popup) == nullptr);
        }
        DisposeWindow(hidden);
        DisposeWindow(popup);
        DisposeWindow(main);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("main"), "equal");
    EXPECT_EQ(child.report.at("popup"), "equal");
    EXPECT_EQ(child.report.at("hidden"), "1");
    EXPECT_EQ(child.report.at("popup place"), "30,160 80 x 60");
    EXPECT_EQ(child.report.at("repainted"), "equal");
    EXPECT_EQ(child.report.at("popup hidden"), "1");
}

TEST_F(EditorUnderX, RealPointerAndKeysThroughTheServerReachTheWindow) {
    const ChildResult child = runInChild([&](ChildReport& report) {
        FocusedWindow w;
        {
            dthost::EditorDisplay display(w.window, "Input");
            GetMainEventLoop()->advance(0);
            display.pump();
            XServer x;
            const unsigned long shown = XServer::windowOf(display.sdlWindow(w.window));
            auto events = [&] {
                std::string text;
                for (const SeenEvent& e : w.recorder->events) {
                    if (e.eventClass == kEventClassMouse)
                        text += e.kind == kEventMouseMoved ? "move" : e.kind == kEventMouseDown ? "down" : "up";
                    else
                        text += e.kind == kEventRawKeyDown ? "key" : "repeat";
                    if (e.eventClass == kEventClassMouse)
                        text += "@" + std::to_string(static_cast<int>(e.location.x)) + "," +
                                std::to_string(static_cast<int>(e.location.y)) + "/" + std::to_string(e.button);
                    else
                        text += std::to_string(e.keyCode) + ":" + std::to_string(frameworkCode(e)) + "/" +
                                std::to_string(e.modifiers);
                    text += " ";
                }
                w.recorder->events.clear();
                return text;
            };
            // After each action: SDL's own round trip, then its events are handled. The server
            // may pass XTest's input on after the round trip that follows it, so round trips
            // repeat (a bounded number, no clock) until the events the action makes have arrived.
            auto handled = [&](size_t expected = 0) {
                for (int round = 0; round < 1000; ++round) {
                    XServer::syncSdl(display.sdlWindow(w.window));
                    display.pump();
                    if (w.recorder->events.size() >= expected)
                        break;
                }
            };
            w.recorder->events.clear();
            // The window gains the focus just before the click: a press that activates the
            // window still reaches it.
            x.focus(shown);
            handled();
            w.recorder->events.clear();
            x.movePointer(shown, 50, 60);
            handled(1);
            report["move"] = events();
            x.click(1);
            handled(2);
            report["click"] = events();
            x.typeKey("a");
            handled(1);
            report["a"] = events();
            x.typeKey("c", "Control_L");
            handled(1);
            report["ctrl-c"] = events();
            x.typeKey("Return");
            handled(1);
            report["return"] = events();
        }
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("move"), "move@250,160/0 ");
    EXPECT_EQ(child.report.at("click"), "down@250,160/1 up@250,160/1 ");
    EXPECT_EQ(child.report.at("a"), "key0:97/0 ");
    EXPECT_EQ(child.report.at("ctrl-c"), "key8:99/256 ");
    EXPECT_EQ(child.report.at("return"), "key36:" + std::to_string(kor::kKeyEnter) + "/0 ");
}

// dthost's editor mode on the desktop, as a user runs it: the editor opens, the
// input plays, and after the given time everything closes in order; the exit
// status is 0 (in the sanitizer build also: nothing leaked) and the closing line
// gives the render thread's figures.
TEST_F(EditorUnderX, DthostOpensTheEditorOnTheDesktopAndClosesItCleanlyAfterTheGivenTime) {
    TempFolder folder;
    const ToolResult result = runEditorHost(folder, {"--editor", "--quit-after", "0.5"});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(result.signal, 0) << describe(result);
    EXPECT_NE(result.err.find("dthost: editor open, 540 x 373"), std::string::npos) << describe(result);
    EXPECT_NE(result.err.find("dthost: editor closed; render calls: "), std::string::npos)
        << describe(result);
}

// The product's editor under the X server, its display driver showing it, with
// the steps of a test that drives it through XTest: after an action the X round
// trips repeat (a bounded number, never the clock) until the editor's state shows
// the action's effect, then one display pass shows it.
struct ShownProductEditor {
    ShownProductEditor() : display(editor.window, "Deep Thump") {
        GetMainEventLoop()->advance(0.1);
        display.pump();
        sdl = display.sdlWindow(editor.window);
        shown = XServer::windowOf(sdl);
        // The editor's window takes the keys once the desktop's focus has reached it.
        x.focus(shown);
        auto* window = editor.find<kor::CWindow>("ui.main-window.window-renderer");
        focused = until([&] { return window != nullptr && window->hasKeyboardFocus; });
    }
    // Round trips until done() holds (at most rounds), then a display pass.
    bool until(const std::function<bool()>& done, int rounds = 1000) {
        bool reached = false;
        for (int round = 0; round < rounds && !reached; ++round) {
            XServer::syncSdl(sdl);
            display.pump();
            reached = done();
        }
        GetMainEventLoop()->advance(0.1);
        display.pump();
        return reached;
    }
    // Moves the real pointer to the middle of the view's area.
    void pointAt(const kor::CView* view) {
        const kor::CRectangle& area = view->viewArea->totalRect;
        x.movePointer(shown, static_cast<int>(area.x + area.width / 2),
                      static_cast<int>(area.y + area.height / 2));
    }

    ProductEditor editor;
    dthost::EditorDisplay display;
    XServer x;
    SDL_Window* sdl = nullptr;
    unsigned long shown = 0;
    bool focused = false;
};

// Runs body in a child process with the product started and its editor shown on
// the X server, then unloads the product; the report notes "started" "no" when the
// start-up failed, and whether the editor's window took the keys ("focused").
ChildResult withShownEditor(const std::function<void(ChildReport&, ShownProductEditor&)>& body) {
    TempFolder folder;
    return runInChild([&](ChildReport& report) {
        if (!startUpProduct(folder)) {
            report["started"] = "no";
            return;
        }
        {
            ShownProductEditor e;
            report["focused"] = std::to_string(e.focused);
            body(report, e);
        }
        kor::unloadApplication();
    });
}

std::string attributeText(const kor::CObject* object, const char* name) {
    return object == nullptr ? "(none)" : str(object->getStringAttribute(kor::CString(name)));
}

// The sum of a framebuffer's bytes in a band of rows: tells whether text was drawn there.
uint64_t bandSum(const Framebuffer& picture, int top, int bottom) {
    uint64_t sum = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, picture.height); ++y)
        for (size_t i = 0; i < picture.stride(); ++i)
            sum += picture.pixels[static_cast<size_t>(y) * picture.stride() + i];
    return sum;
}

TEST_F(EditorUnderX, ARealPointerOverTheTitleShowsItsHintInTheStatusLineAndOverThePanelClearsIt) {
    const ChildResult child = withShownEditor([&](ChildReport& report, ShownProductEditor& e) {
        auto* title = e.editor.find<kor::CView>("ui.main-window.panel.title");
        auto* panel = e.editor.find<kor::CView>("ui.main-window.panel");
        auto* status = e.editor.find<kor::CView>("ui.main-window.window-status");
        auto* label = e.editor.find("ui.main-window.window-status.label");
        auto* quality = e.editor.find<kor::CView>("ui.main-window.panel.quality-selector");
        if (title == nullptr || panel == nullptr || status == nullptr || label == nullptr ||
            quality == nullptr) {
            report["views"] = "missing";
            return;
        }
        const kor::CRectangle line = status->viewArea->totalRect;
        const int top = static_cast<int>(line.y), bottom = static_cast<int>(line.y + line.height);
        // The panel has no hint, nor has any view above it (the title bar right of
        // the quality, its last control). The pointer starts there, so that no
        // control under it is lit, and the editor settles (a second of the loop's
        // clock: the link's answers fill the read-outs).
        const kor::CRectangle& last = quality->viewArea->totalRect;
        const int gapX = static_cast<int>(last.x + last.width + 12);
        const int gapY = static_cast<int>(panel->viewArea->totalRect.y + 10);
        e.x.movePointer(e.shown, gapX, gapY);
        for (int tick = 0; tick < 10; ++tick)
            e.until([] { return false; }, 1);
        Framebuffer before;
        CopyWindowFramebuffer(e.editor.window, &before);

        e.pointAt(title);
        e.until([&] { return !attributeText(label, "title").empty(); });
        report["over title"] = attributeText(label, "title");
        report["status title"] = attributeText(status, "title");
        report["shown"] = compareShown(e.x, e.sdl, e.editor.window);
        Framebuffer hinted;
        CopyWindowFramebuffer(e.editor.window, &hinted);
        report["line drawn"] = std::to_string(bandSum(hinted, top, bottom) != bandSum(before, top, bottom));
        report["rest kept"] = std::to_string(bandSum(hinted, 0, top) == bandSum(before, 0, top));

        // Back over the gap: the line empties.
        e.x.movePointer(e.shown, gapX, gapY);
        e.until([&] { return attributeText(label, "title").empty(); });
        report["over panel"] = attributeText(label, "title");
        Framebuffer cleared;
        CopyWindowFramebuffer(e.editor.window, &cleared);
        report["line cleared"] =
            std::to_string(bandSum(cleared, top, bottom) == bandSum(before, top, bottom));
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.count("started"), 0u);
    ASSERT_EQ(child.report.count("views"), 0u);
    EXPECT_EQ(child.report.at("focused"), "1");
    EXPECT_EQ(child.report.at("over title"), "Deep Thump: a low-frequency enhancer by Korvalo.");
    EXPECT_EQ(child.report.at("status title"), "Deep Thump: a low-frequency enhancer by Korvalo.");
    EXPECT_EQ(child.report.at("shown"), "equal");
    EXPECT_EQ(child.report.at("line drawn"), "1");
    EXPECT_EQ(child.report.at("rest kept"), "1");
    EXPECT_EQ(child.report.at("over panel"), "");
    EXPECT_EQ(child.report.at("line cleared"), "1");
}

TEST_F(EditorUnderX, RealKeysThroughTheServerEditTheTitleInTheProductsEditBox) {
    const ChildResult child = withShownEditor([&](ChildReport& report, ShownProductEditor& e) {
        auto* title = e.editor.find<kor::CTextView>("ui.main-window.panel.title");
        if (title == nullptr) {
            report["views"] = "missing";
            return;
        }
        // The edit box is laid over the title at the next layout pass and takes the key focus.
        title->showEditBox(0, false);
        e.until([] { return false; }, 1);
        auto* readout = e.editor.find<kor::CTextView>("ui.main-window.panel.title.temp-editbox.readout");
        auto* shared = e.editor.find<kor::CWindowSharedData>("ui.window-shared-data");
        if (readout == nullptr || shared == nullptr) {
            report["views"] = "no edit box";
            return;
        }
        report["focus"] = str(shared->keyFocusViewPath);
        report["box text"] = str(readout->textEditor->getParagraph(0)->text);
        // Found anew each time: an action may have closed the box.
        auto readoutText = [&]() -> std::string {
            auto* now = e.editor.find<kor::CTextView>("ui.main-window.panel.title.temp-editbox.readout");
            return now == nullptr ? "(closed)" : str(now->textEditor->getParagraph(0)->text);
        };
        const std::string opened = readoutText();
        // A click right of the text puts the cursor at its end; a key types there.
        const kor::CRectangle& box = readout->viewArea->totalRect;
        e.x.movePointer(e.shown, static_cast<int>(box.x + box.width - 8),
                        static_cast<int>(box.y + box.height / 2));
        e.x.click(1);
        e.x.typeKey("s");
        e.until([&] { return readoutText() != opened; });
        report["typed"] = readoutText();
        report["shown"] = compareShown(e.x, e.sdl, e.editor.window);
        // Return ends the edit: the box goes, the title takes the text.
        e.x.typeKey("Return");
        e.until([&] { return e.editor.find("ui.main-window.panel.title.temp-editbox") == nullptr; });
        report["box gone"] =
            std::to_string(e.editor.find("ui.main-window.panel.title.temp-editbox") == nullptr);
        report["title"] = str(title->textEditor->getParagraph(0)->text);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.count("started"), 0u);
    ASSERT_EQ(child.report.count("views"), 0u) << child.report.at("views");
    EXPECT_EQ(child.report.at("focused"), "1");
    EXPECT_EQ(child.report.at("focus"), "ui.main-window.panel.title.temp-editbox.readout");
    EXPECT_EQ(child.report.at("box text"), "[B]Deep Thump[/B]");
    EXPECT_EQ(child.report.at("typed"), "[B]Deep Thumps[/B]");
    EXPECT_EQ(child.report.at("shown"), "equal");
    EXPECT_EQ(child.report.at("box gone"), "1");
    EXPECT_EQ(child.report.at("title"), "[B]Deep Thumps[/B]");
}

// Records the popup results that reach it.
class CResultRecorder : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CResultRecorder;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        table.regEvent("popup-result", &_onResult);
    }
    static unsigned long _onResult(kor::CObject* object, kor::CMap<kor::CString, kor::CAttribute>& args) {
        std::string text;
        for (const char* key : {"index", "text"})
            if (const auto* node = args.findNode(kor::CString(key)))
                if (const kor::CString* value = node->value.getString())
                    text += std::string(text.empty() ? "" : " ") + key + "=" + str(*value);
        static_cast<CResultRecorder*>(object)->results.push_back(text);
        return 0;
    }
    std::vector<std::string> results;

protected:
    CResultRecorder() = default;
};

// A popup list made from the product's template: a view opens it with a list of
// three choices, it shows as a window of its own below the view, and a real click
// on a choice through the X server sends that choice back and closes the popup.
TEST_F(EditorUnderX, TheProductsPopupListShowsBelowItsOpenerAndAClickedChoiceComesBack) {
    const ChildResult child = withShownEditor([&](ChildReport& report, ShownProductEditor& e) {
        kor::CObject* ui = e.editor.find("ui");
        auto* title = e.editor.find<kor::CView>("ui.main-window.panel.title");
        if (ui == nullptr || title == nullptr) {
            report["views"] = "missing";
            return;
        }
        registerClass<CResultRecorder>("test:result-recorder");
        CResultRecorder* recorder = nullptr;
        kor::CObject* list = nullptr;
        kor::CMap<kor::CString, kor::CAttribute> listAttributes;
        listAttributes.insertNode("add-empty-value")->value.setString("false");
        listAttributes.insertNode("is-add-manual-items")->value.setString("false");
        listAttributes.insertNode("max-capacity")->value.setString("0");
        listAttributes.insertNode("separator-char")->value.setString("");
        if (ui->createChild(recorder, "test:result-recorder", "results", false, nullptr, nullptr) != 0 ||
            ui->createChild(list, "ui:value-list-manual", "choices", false, nullptr, &listAttributes) != 0) {
            report["views"] = "no list";
            return;
        }
        for (const char* choice : {"Low", "Mid", "High"}) {
            kor::CMap<kor::CString, kor::CAttribute> item;
            item.insertNode("content")->value.setString(choice);
            kor::CObject* paragraph = nullptr;
            list->createChild(paragraph, "ui:textview-p", choice, false, nullptr, &item);
        }
        list->runEvent("update-values");
        title->setAttribute(kor::CString("popup-result-target"), kor::CString("ui.results"), true);

        kor::CMap<kor::CString, kor::CAttribute> open;
        open.insertNode("popup-tag")->value.setString("ui:window-app-popup-list");
        open.insertNode("popup-text-source")->value.setString("ui.choices");
        report["open"] = takeErrorText(title->runEvent("popup-toggle", open));
        // The popup's window is made at its first layout pass and shown after its first display pass.
        auto* popup = e.editor.find<kor::CWindow>(str(title->popupWindowPath).c_str());
        if (popup == nullptr) {
            report["views"] = "no popup window at '" + str(title->popupWindowPath) + "' " + report["open"];
            return;
        }
        auto popupShown = [&] {
            return popup->nativeWindow != nullptr && e.display.sdlWindow(popup->nativeWindow);
        };
        for (int pass = 0; pass < 20 && !popupShown(); ++pass)
            e.until(popupShown, 1);
        auto* choices =
            dynamic_cast<kor::CTextView*>(popup->getParent()->findObjectInternal(kor::CString(".list")));
        SDL_Window* shown = popup->nativeWindow ? e.display.sdlWindow(popup->nativeWindow) : nullptr;
        if (shown == nullptr || choices == nullptr) {
            report["views"] =
                "popup not shown (window made: " + std::to_string(popup->nativeWindow != nullptr) +
                ", list: " + std::to_string(choices != nullptr) + ")";
            return;
        }
        std::string items;
        for (int i = 0; i < choices->textEditor->getParagraphCount(); ++i)
            items += str(choices->textEditor->getParagraph(i)->text) + ";";
        report["items"] = items;
        report["popup shown"] = compareShown(e.x, shown, popup->nativeWindow);
        int mainX = 0, mainY = 0, popupX = 0, popupY = 0;
        SDL_GetWindowPosition(e.sdl, &mainX, &mainY);
        SDL_GetWindowPosition(shown, &popupX, &popupY);
        const kor::CRectangle& opener = title->viewArea->totalRect;
        report["below opener"] = std::to_string(popupX - mainX == static_cast<int>(opener.x)) + " " +
                                 std::to_string(popupY - mainY == static_cast<int>(opener.y + opener.height));

        // A real click on the second choice, in the popup's own window.
        const kor::CRectangle& area = choices->viewArea->totalRect;
        const kor::CTextWrapper::CParagraph* mid = choices->textEditor->getParagraph(1);
        e.x.movePointer(XServer::windowOf(shown), static_cast<int>(area.x + 10),
                        static_cast<int>(area.y + mid->y + mid->height / 2));
        e.x.click(1);
        e.until([&] { return !recorder->results.empty(); });
        report["results"] = joined(recorder->results);
        report["closed"] = std::to_string(e.editor.find(str(title->popupWindowPath).c_str()) == nullptr);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    ASSERT_EQ(child.report.count("started"), 0u);
    ASSERT_EQ(child.report.count("views"), 0u) << child.report.at("views");
    EXPECT_EQ(child.report.at("open"), "");
    EXPECT_EQ(child.report.at("items"), "Low;Mid;High;");
    EXPECT_EQ(child.report.at("popup shown"), "equal");
    EXPECT_EQ(child.report.at("below opener"), "1 1");
    EXPECT_EQ(child.report.at("results"), "index=1 text=Mid\n");
    EXPECT_EQ(child.report.at("closed"), "1");
}

} // namespace
} // namespace kortest
