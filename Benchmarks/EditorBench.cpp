// The product's editor as dthost shows it:
// - EditorFullFrame/<scale in %>: the window's render pass drawing every sector of
//   the first user-interface description (forced on each iteration by a redraw of
//   the root view), at the user-interface scales 0.8, 1.0 and 1.25;
// - EditorPresent: the display driver copying the 540 × 373 framebuffer into its
//   SDL window and showing it (needs an X server: $DISPLAY; skipped without one).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Audio/AU/CAudioWrapperAUView.h"
#include "Core/Objects/CObject.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Host/EditorDisplay.h"
#include "Host/HostError.h"
#include "Platform/EventLoop.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"
#include "Support/ProductEffect.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/TempFolder.h"
#include "UI/Window/CWindow.h"

using namespace kor;

namespace {

// The product started once per process, in Preferences folders of its own.
void startProduct() {
    static kortest::TempFolder* folder = [] {
        auto* made = new kortest::TempFolder;
        kortest::startUpProduct(*made);
        return made;
    }();
    (void)folder;
}

// The user-interface scale stored in the product's store (the benchmark's own
// Preferences folder) and read again, as at start-up.
void useScale(double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", scale);
    CMemoryWriteBuffer writer;
    writer.writeString(CString(text));
    CByteBuffer bytes;
    writer.exportToBuffer(bytes);
    LocalData->setData(CString("ui-scale"), bytes, nullptr, tag("dstr"));
    LocalSettings.init();
}

// The editor opened through the view component in a host window and control.
struct OpenEditor {
    OpenEditor() {
        effect.configure(48000.0, 2, 512);
        OpenComponentFromEntry(&CAudioWrapperAUViewEntry, nullptr, &view);
        const Rect bounds{100, 100, 600, 800};
        CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute | kWindowStandardHandlerAttribute, &bounds,
                        &window);
        const Rect local{0, 0, 500, 700};
        CreateUserPaneControl(window, &local, kControlSupportsEmbedding, &control);
        const Float32Point origin{0.0f, 0.0f};
        ControlRef editor = nullptr;
        AudioUnitCarbonViewCreate(view, effect.unit(), window, control, &origin, &origin, &editor);
        Rect pane{};
        GetControlBounds(editor, &pane);
        const Rect content{100, 100, static_cast<SInt16>(100 + pane.bottom - pane.top),
                           static_cast<SInt16>(100 + pane.right - pane.left)};
        SetWindowBounds(window, kWindowContentRgn, &content);
        ShowWindow(window);
        auto* component = static_cast<CAudioWrapperAUView*>(GetComponentInstanceStorage(view));
        if (component != nullptr && component->viewRoot != nullptr)
            renderer = dynamic_cast<CWindow*>(
                component->viewRoot->findObjectInternal(CString("ui.main-window.window-renderer")));
        EventLoop::main().advance(0.1);
    }
    ~OpenEditor() {
        CloseComponent(view);
        EventLoop::main().advance(0);
        DisposeControl(control);
        DisposeWindow(window);
    }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    kortest::ProductEffect effect;
    AudioUnitCarbonView view = nullptr;
    WindowRef window = nullptr;
    ControlRef control = nullptr;
    CWindow* renderer = nullptr;
};

void EditorFullFrame(benchmark::State& state) {
    startProduct();
    useScale(static_cast<double>(state.range(0)) / 100.0);
    OpenEditor editor;
    if (editor.renderer == nullptr) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) {
        editor.renderer->rootView->redraw();
        CErrorCodeInfo::release(editor.renderer->render());
    }
    Rect content{};
    GetWindowBounds(editor.window, kWindowContentRgn, &content);
    state.counters["width"] = content.right - content.left;
    state.counters["height"] = content.bottom - content.top;
    useScale(1.0);
}
BENCHMARK(EditorFullFrame)->ArgName("scale%")->Arg(80)->Arg(100)->Arg(125)->Unit(benchmark::kMicrosecond);

void EditorPresent(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        state.SkipWithError("no DISPLAY (an X server such as Xvfb)");
        return;
    }
    startProduct();
    OpenEditor editor;
    std::unique_ptr<dthost::EditorDisplay> shown;
    try {
        shown = std::make_unique<dthost::EditorDisplay>(editor.window, "Deep Thump");
    } catch (const dthost::HostError& error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state)
        shown->present(editor.window);
}
BENCHMARK(EditorPresent)->Unit(benchmark::kMicrosecond);

} // namespace
