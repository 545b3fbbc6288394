// The product's editor as dthost shows it:
// - EditorOpen: an instance opened with its editor in a host window, the loop run
//   a tenth of a second (the first frame drawn), and both closed again: the
//   editor's tree built from its description, its views initialised and laid out;
// - EditorFullFrame/<scale in %>: the window's render pass drawing every sector of
//   the first user-interface description (forced on each iteration by a redraw of
//   the root view), at the user-interface scales 0.8, 1.0 and 1.25;
// - EditorPresent: the display driver copying the 540 × 373 framebuffer into its
//   SDL window and showing it (needs an X server: $DISPLAY; skipped without one);
// - EditorKnobMoveToEngine: one injected move of a drag on the crossover knob
//   until its value has reached the effect: the window's dispatch, the knob and
//   its controller, the controller's hand-over tick, the link's message and the
//   engine's change (and the render passes the loop's clock runs meanwhile);
// - EditorMeterTick: one tick of the meters with the effect rendering: a render
//   call of 1/30 s of signal, then the loop's clock one tick on (the exchange's
//   poll, the meters' new levels and their redraw).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <memory>

#include "Core/Objects/CObject.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Host/EditorDisplay.h"
#include "Host/HostError.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Platform/EventLoop.h"
#include "Platform/InputInjection.h"
#include "Platform/MacWindows.h"
#include "Support/ProductEditor.h"
#include "Support/ProductEffect.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "UI/Controls/CKnob.h"
#include "UI/Views/CViewArea.h"
#include "UI/Window/CWindow.h"

using namespace kor;

namespace {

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

// The editor on an effect of its own, its window shown but not selected, its
// first frame drawn.
struct OpenEditor : kortest::ProductEditor {
    OpenEditor() : ProductEditor(false), renderer(find<CWindow>("ui.main-window.window-renderer")) {
        EventLoop::main().advance(0.1);
    }

    CWindow* renderer;
};

void EditorOpen(benchmark::State& state) {
    kortest::startUpProductOnce();
    useScale(1.0);
    for (auto _ : state) {
        OpenEditor editor;
        if (editor.renderer == nullptr) {
            state.SkipWithError("the editor did not open");
            return;
        }
    }
}
BENCHMARK(EditorOpen)->Unit(benchmark::kMillisecond);

void EditorFullFrame(benchmark::State& state) {
    kortest::startUpProductOnce();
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
    kortest::startUpProductOnce();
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

// The crossover frequency as the effect holds it.
double engineCrossover(kortest::ProductEffect& effect) {
    const CAudioParam* param =
        effect.effect()->paramCollector->getParam(CString("plugin.modMain.modDeepThump.xover-freq"));
    const double* values = param != nullptr ? param->values.getGroupValues(0) : nullptr;
    return values != nullptr ? values[0] : -1.0;
}

void EditorKnobMoveToEngine(benchmark::State& state) {
    kortest::startUpProductOnce();
    OpenEditor editor;
    auto* knob = editor.renderer == nullptr ? nullptr
                                            : dynamic_cast<CKnob*>(editor.renderer->getParent()->findObjectInternal(
                                                  CString("ui.main-window.panel.xover.freq")));
    if (knob == nullptr) {
        state.SkipWithError("no crossover knob");
        return;
    }
    EventLoop::main().advance(1.0);
    const CRectangle& area = knob->viewArea->totalRect;
    const double x = editor.renderer->originX + area.x + knob->centerXPx;
    const double y = editor.renderer->originY + area.y + knob->centerYPx;
    InjectMouseMove(x, y);
    InjectMouseDown(x, y, kEventMouseButtonPrimary);
    // Up and down by 6 pixels in turn: the value moves on every step and stays in range.
    double offset = 0.0;
    long reached = 0;
    for (auto _ : state) {
        offset = offset == 0.0 ? -6.0 : 0.0;
        const double before = engineCrossover(editor.effect);
        InjectMouseMove(x, y + offset);
        // The controller hands values over 10 times a second; the link polls 30 times.
        for (int tick = 0; tick < 4 && engineCrossover(editor.effect) == before; ++tick)
            EventLoop::main().advance(1.0 / 30.0 + 0.001);
        reached += engineCrossover(editor.effect) != before;
    }
    InjectMouseUp(x, y + offset, kEventMouseButtonPrimary);
    EventLoop::main().advance(0.2);
    ResetInjectedInput();
    state.counters["reached"] = benchmark::Counter(static_cast<double>(reached), benchmark::Counter::kAvgIterations);
}
BENCHMARK(EditorKnobMoveToEngine)->Unit(benchmark::kMicrosecond);

void EditorMeterTick(benchmark::State& state) {
    kortest::startUpProductOnce();
    OpenEditor editor;
    if (editor.renderer == nullptr) {
        state.SkipWithError("the editor did not open");
        return;
    }
    constexpr UInt32 kSlice = 400; // four of them: 1/30 s at 48 kHz
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].assign(kSlice, 0.0f);
        out[c].assign(kSlice, 0.0f);
    }
    long phase = 0;
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    for (auto _ : state) {
        // A 60 Hz tone whose level rises and falls over a second, so that the meters move.
        for (int call = 0; call < 4; ++call) {
            for (UInt32 i = 0; i < kSlice; ++i, ++phase) {
                const double t = static_cast<double>(phase) / 48000.0;
                const float v =
                    static_cast<float>(0.5 * (1.0 + std::sin(2.0 * M_PI * t)) * std::sin(2.0 * M_PI * 60.0 * t));
                in[0][i] = v;
                in[1][i] = 0.5f * v;
            }
            editor.effect.render(inputs, outputs, kSlice);
        }
        EventLoop::main().advance(1.0 / 30.0);
    }
}
BENCHMARK(EditorMeterTick)->Unit(benchmark::kMicrosecond);

} // namespace
