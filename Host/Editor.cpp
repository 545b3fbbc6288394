/*
 * Opens the effect's editor in a host window and drives it, either live or for a snapshot.
 * runEditor sets the effect to non-interleaved 32-bit float with at most 512-frame slices and
 * initialises it. Both modes build a SliceRenderer that feeds the input in a loop through the
 * render callback, a HostWindow, and an EditorView registered from the module's view entry. Live
 * mode renders on its own thread while the main event loop pumps the EditorDisplay, then reports
 * timings. Snapshot mode alternates one slice with advancing the loop by one slice's time, then
 * saves the window as PNG.
 */
#include "Host/Editor.h"

#include "Host/Console.h"
#include "Host/EditorDisplay.h"
#include "Host/HostError.h"

#include "Platform/EventLoop.h"
#include "Platform/Framebuffer.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace dthost {

namespace {

// The render call size of the editor mode, as a host with a small audio buffer.
constexpr unsigned kSlice = 512;
// How often the main loop hands the desktop's events to the editor.
constexpr EventTimerInterval kPumpSeconds = 0.004;
// Where the host window first lies on the window system's screen.
constexpr SInt16 kHostLeft = 100;
constexpr SInt16 kHostTop = 100;

// The input played in a loop: each render call takes its frames through the
// input callback; at the end the source starts again.
class LoopedInput {
public:
    // One kSlice-long buffer per source channel, and one write pointer per channel for
    // source.read.
    explicit LoopedInput(AudioSource& source)
        : source_(source), staged_(static_cast<size_t>(source.channels()), std::vector<float>(kSlice)),
          pointers_(staged_.size()) {}

    // Reads the next frames (at most kSlice) into the staged buffers.
    void stage(UInt32 frames) {
        // frames must be at most kSlice. With 300 frames left in the source and 512 asked, the
        // first read gives 300; the next gives 0, so the source is rewound and the other 212 come
        // from its start. Two reads of 0 in a row mean an empty source. rewound is cleared after
        // each read that gets frames, so every later end of the source rewinds again.
        size_t got = 0;
        bool rewound = false;
        while (got < frames) {
            for (size_t c = 0; c < staged_.size(); ++c)
                pointers_[c] = staged_[c].data() + got;
            const size_t read = source_.read(pointers_.data(), frames - got);
            if (read == 0) {
                if (rewound) // an empty source: silence
                    break;
                source_.rewind();
                rewound = true;
                continue;
            }
            rewound = false;
            got += read;
        }
        // Silence after what was read: the rest of a slice from an empty source, and anything past
        // frames when fewer than kSlice were asked.
        for (auto& channel : staged_)
            std::fill(channel.begin() + static_cast<std::ptrdiff_t>(got), channel.end(), 0.0f);
    }

    // The render callback: each buffer the effect asks for gets its channel's staged slice.
    // Buffers past the channel count get the last channel, null buffers are skipped, and the copy
    // is held to kSlice frames so it never reads past the staged buffers. stage must run before
    // each render call for the callback to see the current slice.
    static OSStatus provide(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                            AudioBufferList* data) {
        auto* self = static_cast<LoopedInput*>(refCon);
        for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
            auto* samples = static_cast<float*>(data->mBuffers[b].mData);
            if (samples == nullptr)
                continue;
            const auto& channel = self->staged_[std::min<size_t>(b, self->staged_.size() - 1)];
            std::memcpy(samples, channel.data(), std::min<size_t>(frames, kSlice) * sizeof(float));
        }
        return noErr;
    }

private:
    AudioSource& source_;
    std::vector<std::vector<float>> staged_;
    std::vector<float*> pointers_;
};

// One render call after another into buffers of its own (the output is dropped).
class SliceRenderer {
public:
    SliceRenderer(AudioUnit unit, AudioSource& source)
        : unit_(unit), input_(source), channels_(static_cast<size_t>(source.channels())),
          listStorage_(AudioBufferListSize(static_cast<UInt32>(channels_))),
          output_(channels_, std::vector<float>(kSlice)) {
        // The unit keeps a pointer to input_, so this renderer must stay at its address while the
        // unit can render.
        const AURenderCallbackStruct callback{&LoopedInput::provide, &input_};
        check(AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                   sizeof callback),
              "connecting the input");
    }

    // Renders the next slice; returns the call's duration in nanoseconds.
    int64_t renderSlice() {
        input_.stage(kSlice);
        // Rebuilt for each call: one non-interleaved buffer per channel of 512 floats (2048
        // bytes). The output is written there and dropped.
        auto* list = reinterpret_cast<AudioBufferList*>(listStorage_.data());
        list->mNumberBuffers = static_cast<UInt32>(channels_);
        for (size_t c = 0; c < channels_; ++c)
            list->mBuffers[c] = AudioBuffer{1, static_cast<UInt32>(kSlice * sizeof(float)), output_[c].data()};
        AudioUnitRenderActionFlags flags = 0;
        // Only the sample time is marked valid; it runs 0, 512, 1024, ... as position_ advances.
        const AudioTimeStamp time{static_cast<Float64>(position_), 0, 1.0, kAudioTimeStampSampleTimeValid, 0};
        // The timing covers AudioUnitRender alone, the input callback included, but not the
        // staging.
        const auto started = std::chrono::steady_clock::now();
        const OSStatus rendered = AudioUnitRender(unit_, &flags, &time, 0, kSlice, list);
        const int64_t ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
        // A failed call throws before position_ advances.
        if (rendered != noErr)
            check(rendered, "render call at frame " + std::to_string(position_));
        position_ += kSlice;
        return ns;
    }

private:
    AudioUnit unit_;
    LoopedInput input_;
    size_t channels_;
    std::vector<unsigned char> listStorage_;
    std::vector<std::vector<float>> output_;
    int64_t position_ = 0;
};

// The render thread of the shown editor: a slice at each slice's time, as an
// audio device would ask for them, until stopped. It never waits for the editor.
class RealTimeRender {
public:
    // slice_ is kSlice / sampleRate in steady_clock units; 512 / 48000 is about 10.7 ms. The
    // thread starts in the body, after every member is initialised.
    RealTimeRender(SliceRenderer& renderer, double sampleRate)
        : renderer_(renderer), slice_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(kSlice / sampleRate))) {
        thread_ = std::thread([this] { run(); });
    }
    ~RealTimeRender() { stop(); }

    // Safe to call twice: the destructor calls it again after an explicit stop, and join happens
    // only while the thread is joinable.
    void stop() {
        stopping_.store(true);
        if (thread_.joinable())
            thread_.join();
    }
    int64_t calls() const { return calls_.load(); }
    int64_t worstNanoseconds() const { return worstNs_.load(); }
    int64_t totalNanoseconds() const { return totalNs_.load(); }
    // error_ is written by the render thread and is read in showEditor only after stop has joined
    // it.
    const std::string& error() const { return error_; }

private:
    // Deadlines advance by slice_ from the start rather than from each call's end, so calls keep
    // the device's average rate. A slow call makes sleep_until return at once, and the loop
    // catches up. Only this thread writes worstNs_, so its load-then-store cannot lose a larger
    // value.
    void run() {
        auto due = std::chrono::steady_clock::now();
        while (!stopping_.load()) {
            try {
                const int64_t ns = renderer_.renderSlice();
                calls_.fetch_add(1);
                totalNs_.fetch_add(ns);
                if (ns > worstNs_.load())
                    worstNs_.store(ns);
            } catch (const std::exception& e) {
                error_ = e.what();
                return;
            }
            due += slice_;
            const auto now = std::chrono::steady_clock::now();
            // More than eight slices behind (about 85 ms at 48 kHz), the schedule restarts from
            // now instead of rendering a burst to catch up.
            if (now - due > 8 * slice_) // far behind (a stopped process): start afresh
                due = now;
            std::this_thread::sleep_until(due);
        }
    }

    SliceRenderer& renderer_;
    std::chrono::steady_clock::duration slice_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> calls_{0};
    std::atomic<int64_t> worstNs_{0};
    std::atomic<int64_t> totalNs_{0};
    std::string error_;
};

// The view component opened for the effect as a host opens it.
class EditorView {
public:
    EditorView(const PluginModule& module, AudioUnit unit) {
        ComponentRoutineProcPtr entry = module.viewEntry();
        if (entry == nullptr)
            throw HostError(module.path() + ": the plug-in has no editor (no view entry)");
        // Room for one description only, so at most the first listed editor is used. The module's
        // view entry is registered under it and then found again as a component.
        ComponentDescription views[1] = {};
        UInt32 size = sizeof views;
        check(AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, views,
                                   &size),
              "asking the effect for its editor");
        // The returned size tells how many bytes were filled; less than one description means the
        // effect lists none.
        if (size < sizeof(ComponentDescription))
            throw HostError("the effect names no editor");
        registered_ = RegisterComponent(&views[0], entry);
        Component found = FindNextComponent(nullptr, &views[0]);
        if (found == nullptr)
            throw HostError("the effect's editor cannot be found");
        check(OpenAComponent(found, &view_), "opening the editor's view component");
    }
    ~EditorView() { close(); }
    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    ControlRef create(AudioUnit unit, WindowRef window, ControlRef parent) {
        // A zero location and size let the editor pick its own size, which HostWindow::fit reads
        // afterwards.
        const Float32Point location{0.0f, 0.0f};
        const Float32Point size{0.0f, 0.0f};
        ControlRef control = nullptr;
        check(AudioUnitCarbonViewCreate(view_, unit, window, parent, &location, &size, &control),
              "showing the editor");
        if (control == nullptr)
            throw HostError("the editor handed back no control");
        return control;
    }
    // Closes the view before unregistering its component, and nulls both, so a second call (from
    // the destructor) does nothing.
    void close() {
        if (view_ != nullptr)
            CloseComponent(view_);
        view_ = nullptr;
        if (registered_ != nullptr)
            UnregisterComponent(registered_);
        registered_ = nullptr;
    }

private:
    Component registered_ = nullptr;
    AudioUnitCarbonView view_ = nullptr;
};

// The host's window with the control the editor is shown in.
class HostWindow {
public:
    HostWindow() {
        // Rect fields run top, left, bottom, right: a 540 x 373 content at (100, 100) until fit
        // resizes it.
        const Rect bounds{kHostTop, kHostLeft, static_cast<SInt16>(kHostTop + 373),
                          static_cast<SInt16>(kHostLeft + 540)};
        check(CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute | kWindowStandardHandlerAttribute,
                              &bounds, &window),
              "making the host window");
        const Rect local{0, 0, 373, 540};
        // The pane supports embedding so the editor's control can be placed inside it.
        const OSStatus made = CreateUserPaneControl(window, &local, kControlSupportsEmbedding, &control);
        if (made != noErr) {
            // The constructor is throwing, so no destructor will run; the window is disposed here.
            DisposeWindow(window);
            check(made, "making the host's control");
        }
    }
    ~HostWindow() {
        DisposeControl(control);
        DisposeWindow(window);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // The window's content and the control take the editor's size.
    void fit(ControlRef editor) {
        Rect editorBounds{};
        GetControlBounds(editor, &editorBounds);
        // Each side is at least 1. An editor with bounds 0, 0, 300, 600 gives content 600 wide and
        // 300 high at (100, 100).
        const int w = std::max(1, editorBounds.right - editorBounds.left);
        const int h = std::max(1, editorBounds.bottom - editorBounds.top);
        const Rect content{kHostTop, kHostLeft, static_cast<SInt16>(kHostTop + h), static_cast<SInt16>(kHostLeft + w)};
        SetWindowBounds(window, kWindowContentRgn, &content);
        SizeControl(control, static_cast<SInt16>(w), static_cast<SInt16>(h));
    }

    WindowRef window = nullptr;
    ControlRef control = nullptr;
};

void configureForEditor(PluginInstance& plugin, double sampleRate, int channels) {
    AudioUnit unit = plugin.unit();
    // The same format on input and output, so the effect gets as many channels out as in.
    const AudioStreamBasicDescription format =
        AudioStreamFormatFloat32NonInterleaved(sampleRate, static_cast<UInt32>(channels));
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                               sizeof format),
          "setting the input format");
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                               sizeof format),
          "setting the output format");
    const UInt32 frames = kSlice;
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                               sizeof frames),
          "setting the largest slice");
    // Formats and the slice limit are set before initialising, so the effect is initialised with
    // them.
    check(AudioUnitInitialize(unit), "initialising the effect");
}

// Unlike note, silenced by --quiet.
void info(const Options& options, const std::string& line) {
    if (!options.quiet) {
        std::fprintf(messages(), "dthost: %s\n", line.c_str());
        std::fflush(messages());
    }
}

// For example 12345 ns gives "12.3 us".
std::string microseconds(int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", static_cast<double>(ns) * 1e-3);
    return text;
}

int showEditor(const Options& options, const PluginModule& module, PluginInstance& plugin, AudioSource& source) {
    EventLoop& loop = EventLoop::main();
    SliceRenderer renderer(plugin.unit(), source);
    HostWindow host;
    // The display first: without one nothing else is made.
    auto display = std::make_unique<EditorDisplay>(host.window, "Deep Thump");
    EditorView view(module, plugin.unit());
    host.fit(view.create(plugin.unit(), host.window, host.control));
    ShowWindow(host.window);
    SelectWindow(host.window);
    Rect content{};
    GetWindowBounds(host.window, kWindowContentRgn, &content);
    info(options, "editor open, " + std::to_string(content.right - content.left) + " x " +
                      std::to_string(content.bottom - content.top));

    // Declared after renderer, host and view, so it is destroyed first and its thread stops before
    // anything it renders with goes.
    RealTimeRender render(renderer, source.sampleRate());
    struct Pump {
        EditorDisplay* display;
        EventLoop* loop;
    } pump{display.get(), &loop};
    EventLoopTimerRef pumpTimer = nullptr;
    // Fires at once, then every 4 ms, and stops the loop when the display reports a close request.
    check(loop.installTimer(
              0.0, kPumpSeconds,
              [](EventLoopTimerRef, void* data) {
                  auto* p = static_cast<Pump*>(data);
                  p->display->pump();
                  if (p->display->closeRequested())
                      p->loop->stop();
              },
              &pump, &pumpTimer),
          "installing the editor's event timer");
    EventLoopTimerRef quitTimer = nullptr;
    // A quitAfter of zero or less means no quit timer: the loop runs until the window is closed.
    if (options.quitAfter > 0.0)
        check(loop.installTimer(
                  options.quitAfter, 0.0, [](EventLoopTimerRef, void* data) { static_cast<EventLoop*>(data)->stop(); },
                  &loop, &quitTimer),
              "installing the editor's quit timer");
    loop.run();
    loop.removeTimer(pumpTimer);
    if (quitTimer != nullptr)
        loop.removeTimer(quitTimer);

    // The render thread is joined before the view closes, so no slice renders while the editor
    // goes.
    render.stop();
    view.close();
    loop.advance(0); // what the closing editor posted
    // Read before the display is released.
    const int presents = display->presentCount();
    const int64_t worstPresent = display->worstPresentNanoseconds();
    const int64_t meanPresent = presents > 0 ? display->totalPresentNanoseconds() / presents : 0;
    display.reset();
    // A render error is thrown only after the view and display are gone, and the timings are then
    // not reported.
    if (!render.error().empty())
        throw HostError(render.error());
    // Integer means; zero calls or presents give 0 rather than a division by zero.
    const int64_t calls = render.calls();
    info(options, "editor closed; render calls: " + std::to_string(calls) + ", worst " +
                      microseconds(render.worstNanoseconds()) + ", mean " +
                      microseconds(calls > 0 ? render.totalNanoseconds() / calls : 0) + "; presents: " +
                      std::to_string(presents) + ", worst " + microseconds(worstPresent) + ", mean " +
                      microseconds(meanPresent));
    return kExitSuccess;
}

int snapshotEditor(const Options& options, const PluginModule& module, PluginInstance& plugin, AudioSource& source) {
    EventLoop& loop = EventLoop::main();
    SliceRenderer renderer(plugin.unit(), source);
    HostWindow host;
    EditorView view(module, plugin.unit());
    host.fit(view.create(plugin.unit(), host.window, host.control));
    ShowWindow(host.window);
    SelectWindow(host.window);
    // The editor's clock moves a slice at a time, the slice rendered first.
    const double sliceSeconds = kSlice / source.sampleRate();
    // The small subtraction keeps an exact multiple from rounding up a step. At 48 kHz a slice is
    // about 10.667 ms, so a snapshotAfter of 1.0 gives 93.75, rounded up to 94 steps. A value of 0
    // gives none.
    const auto steps = static_cast<int64_t>(std::ceil(options.snapshotAfter / sliceSeconds - 1e-9));
    // Lets the editor handle its opening events before the first slice.
    loop.advance(0);
    for (int64_t step = 0; step < steps; ++step) {
        renderer.renderSlice();
        loop.advance(sliceSeconds);
    }
    Framebuffer picture;
    // The window is read while the editor is still open.
    check(CopyWindowFramebuffer(host.window, &picture), "reading the editor's window");
    view.close();
    loop.advance(0);
    std::string message;
    // A failed save throws, naming the file and libsndfile-independent message from the PNG
    // writer.
    if (SaveFramebufferPNG(picture, options.editorSnapshot, &message) != noErr)
        throw HostError(options.editorSnapshot + ": " + message);
    info(options, "wrote " + options.editorSnapshot + " (" + std::to_string(picture.width) + " x " +
                      std::to_string(picture.height) + ")");
    return kExitSuccess;
}

} // namespace

int runEditor(const Options& options, const PluginModule& module, PluginInstance& plugin, AudioSource& source) {
    // Configured once before either mode; without --editor the snapshot path runs.
    configureForEditor(plugin, source.sampleRate(), source.channels());
    if (options.editor)
        return showEditor(options, module, plugin, source);
    return snapshotEditor(options, module, plugin, source);
}

} // namespace dthost
