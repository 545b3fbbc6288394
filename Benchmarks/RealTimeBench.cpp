// How long the product's render calls take while another thread acts on it, as a
// host and an editor do. A render thread makes host render calls of 512 frames
// (48 kHz stereo, a 55 Hz tone under noise) and times each one; the benchmark's
// own thread is the host's main thread, which runs the editor's event loop.
//
// - RealTimeAction/<action>: render calls paced one every 0.5 ms (about 21 times
//   real time, so that many calls meet each action without starving the render
//   thread); each iteration the main thread takes the action once, then keeps the
//   event loop going for 3 ms (the calls made until then count for the action:
//   the render thread picks up most changes at its next call), then 2 ms more of
//   steady rendering. The actions: "preset" (a factory preset chosen through the
//   host's preset property, the next one each time), "parameters" (every
//   continuous host parameter set), "sections" (one section switch flipped, the
//   next each time), "oversampling" (the factor stepped 1x, 2x, 4x, 8x, 2x),
//   "routing" (the host channels routed and grouped anew, as an editor's routing
//   does), "state" (a saved state of another preset restored), "editor" (the
//   editor opened in a host window and closed again), "editor-input" (a drag step
//   on the crossover knob and a key, injected into the open editor). An editor is
//   open throughout, its meters asking for data, except for "editor" itself.
// - RealTimeActionPaced/<action>: the same at real-time pace (one call every
//   10.7 ms; the action's window 64 ms, the steady one 43 ms), where the caches
//   cool down between calls as in a host; few calls per run by default
//   (--benchmark_min_time=30 for a few thousand).
// - RealTimeEditorRandomInput: render calls at real-time pace (one 512-frame call
//   every 10.7 ms) while the main thread injects random pointer and key input
//   into the open editor and runs its event loop (each iteration: 8 random
//   events, then about 1/60 s of the loop). Most presses aim at the centre of a
//   visible view of the editor (its buttons, knobs, selectors and menus), so
//   that the input reaches what a person uses: preset choices, section
//   switches, the factor, routings, the preset managers.
//
// Counters (microseconds): "worst_us" and "p999_us" (the 99.9th percentile) of
// the calls that met the action (RealTimeEditorRandomInput: every call), and
// "steady_worst_us" and "steady_p999_us" of the calls between actions; "calls"
// and "steady_calls" say how many calls each figure rests on. These are wall
// times, which include the render thread's waits and, on a busy machine, its
// preemption; "cpu_worst_us" and "cpu_p999_us" are the same calls' processor
// time on the render thread (spinning counts, sleeping and preemption do not).
// Run longer than the default (--benchmark_min_time=5) for a percentile that is
// not the worst.
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Platform/EventLoop.h"
#include "Platform/InputInjection.h"
#include "Platform/MacWindows.h"
#include "Support/ProductEditor.h"
#include "Support/ProductEffect.h"
#include "Support/TestRandom.h"
#include "UI/Controls/CKnob.h"
#include "UI/Views/CViewArea.h"
#include "UI/Window/CWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace kor;
using kortest::Random;

namespace {

using Clock = std::chrono::steady_clock;

constexpr UInt32 kSlice = 512;
constexpr double kRate = 48000.0;
constexpr int kFactoryPresets = 13;
// The phase of the main thread that a render call is counted for.
constexpr int kSteady = 0;
constexpr int kActing = 1;
constexpr int kWarmUp = 2; // the first calls and the editor's first polls: not counted

// The render thread: calls of kSlice frames, one per period (back to back when a
// call overruns it), each timed and counted for the phase the main thread had
// at its start or at its end (acting wins).
class PacedRender {
public:
    PacedRender(kortest::ProductEffect& effect, Clock::duration period) : effect_(effect), period_(period) {
        Random r{99u};
        for (int c = 0; c < 2; ++c) {
            in_[c].resize(kSlice * kInputCalls);
            out_[c].assign(kSlice, 0.0f);
            for (size_t i = 0; i < in_[c].size(); ++i)
                in_[c][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 55.0 * static_cast<double>(i) / kRate) +
                                               0.2 * (r.unit() - 0.5));
        }
        calls_.resize(kMaxCalls);
        thread_ = std::thread([this] { run(); });
    }
    ~PacedRender() { stop(); }
    PacedRender(const PacedRender&) = delete;
    PacedRender& operator=(const PacedRender&) = delete;

    void stop() {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }
    void setPhase(int phase) { phase_.store(phase, std::memory_order_release); }

    // Worst and 99.9th-percentile call time, in microseconds, of the calls of a phase.
    struct Figures {
        double worst = 0.0;
        double p999 = 0.0;
        long calls = 0;
    };
    Figures figures(int phase, bool cpu = false) const {
        std::vector<float> times;
        const long made = std::min<long>(count_.load(std::memory_order_acquire), kMaxCalls);
        for (long i = 0; i < made; ++i)
            if (calls_[static_cast<size_t>(i)].phase == phase)
                times.push_back(cpu ? calls_[static_cast<size_t>(i)].cpuMicros : calls_[static_cast<size_t>(i)].micros);
        Figures f;
        f.calls = static_cast<long>(times.size());
        if (times.empty())
            return f;
        std::sort(times.begin(), times.end());
        f.worst = times.back();
        const size_t at = static_cast<size_t>(std::ceil(0.999 * static_cast<double>(times.size()))) - 1;
        f.p999 = times[std::min(at, times.size() - 1)];
        return f;
    }

private:
    static constexpr size_t kInputCalls = 64;
    static constexpr long kMaxCalls = 1 << 20;
    struct Call {
        float micros;
        float cpuMicros;
        int phase;
    };
    static double threadCpuMicros() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
    }

    void run() {
        Clock::time_point next = Clock::now();
        size_t at = 0;
        while (!stop_.load(std::memory_order_acquire)) {
            std::this_thread::sleep_until(next);
            const float* inputs[2] = {in_[0].data() + at * kSlice, in_[1].data() + at * kSlice};
            float* outputs[2] = {out_[0].data(), out_[1].data()};
            at = (at + 1) % kInputCalls;
            const int before = phase_.load(std::memory_order_acquire);
            const double cpuStart = threadCpuMicros();
            const Clock::time_point start = Clock::now();
            effect_.render(inputs, outputs, kSlice);
            const Clock::time_point end = Clock::now();
            const double cpuEnd = threadCpuMicros();
            const int after = phase_.load(std::memory_order_acquire);
            const long n = count_.load(std::memory_order_relaxed);
            if (n < kMaxCalls) {
                calls_[static_cast<size_t>(n)] = {std::chrono::duration<float, std::micro>(end - start).count(),
                                                  static_cast<float>(cpuEnd - cpuStart),
                                                  after == kActing ? after : before};
                count_.store(n + 1, std::memory_order_release);
            }
            next += period_;
            if (next < end)
                next = end;
        }
    }

    kortest::ProductEffect& effect_;
    const Clock::duration period_;
    std::vector<float> in_[2];
    std::vector<float> out_[2];
    std::vector<Call> calls_;
    std::atomic<long> count_{0};
    std::atomic<int> phase_{kWarmUp};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The editor on an effect that exists already, its window given the user focus.
struct EditorView : kortest::EditorWindow {
    explicit EditorView(ComponentInstance unit) : EditorWindow(unit, false) {
        InjectUserFocus(window);
        renderer = find<CWindow>("ui.main-window.window-renderer");
        EventLoop::main().advance(0);
    }

    // The centre of the crossover knob in screen coordinates; false without it.
    bool knobCentre(double& x, double& y) const {
        auto* knob = renderer == nullptr ? nullptr
                                         : dynamic_cast<CKnob*>(renderer->getParent()->findObjectInternal(
                                               CString("ui.main-window.panel.xover.freq")));
        if (knob == nullptr)
            return false;
        const CRectangle& area = knob->viewArea->totalRect;
        x = renderer->originX + area.x + knob->centerXPx;
        y = renderer->originY + area.y + knob->centerYPx;
        return true;
    }

    CWindow* renderer = nullptr;
};

// Runs the main thread's event loop for a stretch of real time, moving its clock
// as far as real time moves.
void pumpFor(Clock::duration length) {
    const Clock::time_point end = Clock::now() + length;
    Clock::time_point last = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        EventLoop::main().advance(std::chrono::duration<double>(now - last).count());
        last = now;
        if (now >= end)
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(1), end - now));
    }
}

// Sets every element of group 0 of a list parameter of the main process, as the
// editor's routing does.
void setListParam(kortest::ProductEffect& effect, const char* name, const std::vector<double>& values) {
    CAudioParam* param = effect.effect()->paramCollector->getParam(CString(name));
    if (param == nullptr || !param->isAssigned() || param->values.info.elementSize != 1)
        return;
    CAudioParamChangeData change;
    change.group = 0;
    change.firstElement = 0;
    change.count = static_cast<int>(values.size());
    change.setInfo(param->values.info);
    change.values = values.data();
    param->setElements(change, nullptr, CAudioParamDist());
}

enum Action { kPreset, kParameters, kSections, kOversampling, kRouting, kState, kEditor, kEditorInput, kActionCount };
const char* const kActionNames[kActionCount] = {"preset",  "parameters", "sections", "oversampling",
                                                "routing", "state",      "editor",   "editor-input"};

// Host parameter ids: the on/off section switches and the continuous parameters.
const AudioUnitParameterID kSectionSwitches[] = {0, 3, 4, 6, 8, 14, 16, 19};
const AudioUnitParameterID kContinuous[] = {2, 5, 7, 9, 11, 12, 13, 15, 17, 18, 20, 21, 23};
constexpr AudioUnitParameterID kOversmp = 1;
// Host values of 1x, 2x, 4x, 8x, 2x ("Auto;1x;2x;4x;8x").
const float kFactors[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.5f};

struct RoutingStep {
    std::vector<double> in, out, grouping;
};
const RoutingStep kRoutings[] = {{{1, 3, 0, 0, 0, 0, 0, 0}, {1, 3, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}},
                                 {{1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {7, 6, 5, 4, 3, 2, 1, 0}},
                                 {{2, 1, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
                                 {{1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}}};

void reportFigures(benchmark::State& state, const PacedRender& render, int phase) {
    const PacedRender::Figures acting = render.figures(phase);
    const PacedRender::Figures steady = render.figures(kSteady);
    state.counters["worst_us"] = acting.worst;
    state.counters["p999_us"] = acting.p999;
    state.counters["calls"] = static_cast<double>(acting.calls);
    state.counters["steady_worst_us"] = steady.worst;
    state.counters["steady_p999_us"] = steady.p999;
    state.counters["steady_calls"] = static_cast<double>(steady.calls);
    const PacedRender::Figures cpu = render.figures(phase, true);
    state.counters["cpu_worst_us"] = cpu.worst;
    state.counters["cpu_p999_us"] = cpu.p999;
}

void RealTimeAction(benchmark::State& state, int action, bool realTimePace) {
    kortest::startUpProductOnce();
    kortest::ProductEffect effect;
    if (effect.configure(kRate, 2, kSlice) != noErr) {
        state.SkipWithError("the effect did not initialise");
        return;
    }
    // Two saved states for "state": "Parallel Thump" (every section) and "Dub Weight".
    CFPropertyListRef states[2] = {nullptr, nullptr};
    if (action == kState) {
        for (int s = 0; s < 2; ++s) {
            effect.selectFactoryPreset(s == 0 ? 12 : 10);
            effect.saveState(states[s]);
        }
        effect.selectFactoryPreset(0);
    }
    std::unique_ptr<EditorView> editor;
    if (action != kEditor)
        editor = std::make_unique<EditorView>(effect.unit());
    double knobX = 0.0, knobY = 0.0;
    if (action == kEditorInput && (editor->renderer == nullptr || !editor->knobCentre(knobX, knobY))) {
        state.SkipWithError("no crossover knob");
        return;
    }
    // 0.5 ms, or the 10.7 ms of 512 frames; the action's window is 6 periods, the
    // steady one 4.
    const std::chrono::microseconds period(realTimePace ? static_cast<long>(1e6 * kSlice / kRate) : 500);
    PacedRender render(effect, period);
    pumpFor(std::chrono::milliseconds(20));
    render.setPhase(kSteady);
    Random r{7u + static_cast<uint32_t>(action)};
    long step = 0;
    float switches[sizeof kSectionSwitches / sizeof kSectionSwitches[0]];
    for (size_t s = 0; s < sizeof kSectionSwitches / sizeof kSectionSwitches[0]; ++s)
        effect.getParameter(kSectionSwitches[s], switches[s]);
    bool dragging = false;
    for (auto _ : state) {
        render.setPhase(kActing);
        switch (action) {
        case kPreset:
            effect.selectFactoryPreset(static_cast<int>(step % kFactoryPresets));
            break;
        case kParameters:
            for (AudioUnitParameterID id : kContinuous)
                effect.setParameter(id, r.unit());
            break;
        case kSections: {
            const size_t s = static_cast<size_t>(step) % (sizeof kSectionSwitches / sizeof kSectionSwitches[0]);
            switches[s] = switches[s] >= 0.5f ? 0.0f : 1.0f;
            effect.setParameter(kSectionSwitches[s], switches[s]);
            break;
        }
        case kOversampling:
            effect.setParameter(kOversmp, kFactors[step % (sizeof kFactors / sizeof kFactors[0])]);
            break;
        case kRouting: {
            const RoutingStep& routing = kRoutings[step % (sizeof kRoutings / sizeof kRoutings[0])];
            setListParam(effect, "plugin.modMain.io-params.in-routing", routing.in);
            setListParam(effect, "plugin.modMain.io-params.out-routing", routing.out);
            setListParam(effect, "plugin.modMain.io-params.grouping", routing.grouping);
            break;
        }
        case kState:
            effect.restoreState(states[step % 2]);
            break;
        case kEditor: {
            EditorView opened(effect.unit());
            pumpFor(std::chrono::milliseconds(1));
            break;
        }
        case kEditorInput:
            // Press, drag up and down by 6 pixels, release; and an arrow key.
            if (!dragging) {
                InjectMouseMove(knobX, knobY);
                InjectMouseDown(knobX, knobY, kEventMouseButtonPrimary);
                dragging = true;
            } else if (step % 8 == 7) {
                InjectMouseUp(knobX, knobY, kEventMouseButtonPrimary);
                dragging = false;
            } else {
                InjectMouseMove(knobX, knobY + (step % 2 == 0 ? -6.0 : 0.0));
            }
            InjectKeyDown(step % 2 == 0 ? 0x7E : 0x7D, U"");
            break;
        }
        ++step;
        pumpFor(6 * period);
        render.setPhase(kSteady);
        pumpFor(4 * period);
    }
    if (dragging)
        InjectMouseUp(knobX, knobY, kEventMouseButtonPrimary);
    render.stop();
    ResetInjectedInput();
    reportFigures(state, render, kActing);
    editor.reset();
    for (CFPropertyListRef s : states)
        if (s != nullptr)
            CFRelease(s);
}

void RealTimeEditorRandomInput(benchmark::State& state) {
    kortest::startUpProductOnce();
    kortest::ProductEffect effect;
    if (effect.configure(kRate, 2, kSlice) != noErr) {
        state.SkipWithError("the effect did not initialise");
        return;
    }
    EditorView editor(effect.unit());
    if (editor.renderer == nullptr) {
        state.SkipWithError("the editor did not open");
        return;
    }
    Rect content{};
    GetWindowBounds(editor.window, kWindowContentRgn, &content);
    const double left = content.left, top = content.top;
    const int width = content.right - content.left, height = content.bottom - content.top;
    // The centres of the visible views of the editor, in screen coordinates.
    std::vector<std::pair<double, double>> targets;
    std::vector<const CViewArea*> areas;
    if (editor.renderer->rootView != nullptr && editor.renderer->rootView->viewArea != nullptr)
        areas.push_back(editor.renderer->rootView->viewArea);
    while (!areas.empty()) {
        const CViewArea* area = areas.back();
        areas.pop_back();
        if (!area->cumulativelyVisible)
            continue;
        const CRectangle& r = area->totalRect;
        if (r.width >= 4 && r.height >= 4 && r.width < width && r.height < height)
            targets.emplace_back(editor.renderer->originX + r.x + r.width / 2.0,
                                 editor.renderer->originY + r.y + r.height / 2.0);
        for (int i = 0; i < area->getChildCount(); ++i)
            areas.push_back(area->getChild(i));
    }
    if (targets.empty())
        targets.emplace_back(left + width / 2.0, top + height / 2.0);
    // One call of 512 frames per 512 frames of real time.
    PacedRender render(effect, std::chrono::microseconds(static_cast<long>(1e6 * kSlice / kRate)));
    pumpFor(std::chrono::milliseconds(30));
    render.setPhase(kActing);
    Random r{2024u};
    bool down = false;
    double x = left + width / 2.0, y = top + height / 2.0;
    // Keys: arrows, tab, return, escape, digits.
    const UInt32 keys[] = {0x7B, 0x7C, 0x7D, 0x7E, 0x30, 0x24, 0x35, 0x12, 0x13};
    const char32_t* const texts[] = {U"", U"", U"", U"", U"\t", U"\r", U"\x1b", U"1", U"2"};
    for (auto _ : state) {
        for (int e = 0; e < 8; ++e) {
            const int kind = r.below(10);
            if (kind < 5 || down) {
                // Mostly short moves (drags while a button is down), now and then a jump.
                if (r.below(8) == 0) {
                    x = left + r.below(width);
                    y = top + r.below(height);
                } else {
                    x = std::clamp(x + r.below(21) - 10, left, left + width - 1);
                    y = std::clamp(y + r.below(21) - 10, top, top + height - 1);
                }
                InjectMouseMove(x, y);
                if (down && r.below(4) == 0) {
                    InjectMouseUp(x, y, kEventMouseButtonPrimary);
                    down = false;
                }
            } else if (kind < 7) {
                // A press on a view's centre (held for the drags that follow).
                const auto& target = targets[static_cast<size_t>(r.below(static_cast<int>(targets.size())))];
                x = target.first;
                y = target.second;
                InjectMouseMove(x, y);
                InjectMouseDown(x, y, kEventMouseButtonPrimary);
                down = true;
            } else if (kind < 8) {
                InjectMouseWheel(x, y, r.below(2) == 0 ? 1 : -1);
            } else {
                const int k = r.below(static_cast<int>(sizeof keys / sizeof keys[0]));
                InjectKeyDown(keys[k], texts[k]);
            }
        }
        pumpFor(std::chrono::microseconds(16667));
    }
    if (down)
        InjectMouseUp(x, y, kEventMouseButtonPrimary);
    render.stop();
    ResetInjectedInput();
    reportFigures(state, render, kActing);
    state.counters["targets"] = static_cast<double>(targets.size());
}

const bool Registered = [] {
    for (bool realTimePace : {false, true})
        for (int action = 0; action < kActionCount; ++action)
            benchmark::RegisterBenchmark(
                (std::string(realTimePace ? "RealTimeActionPaced/" : "RealTimeAction/") + kActionNames[action]).c_str(),
                RealTimeAction, action, realTimePace)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RealTimeEditorRandomInput", RealTimeEditorRandomInput)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
