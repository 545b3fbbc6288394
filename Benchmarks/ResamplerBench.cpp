// The oversampling round trip: an upsampling chain feeding a downsampling chain
// as the resampler builds them (2x: one stage each; 4x: two; 8x: three), over 2
// channels in chunks of 512 host samples, in ns per host sample
// ("ns_per_host_sample", both channels together). BM_ResampleRoundTrip runs the
// two process sequences with their filter modules and rate changers;
// BM_ResampleKernelsOnly runs the same kernels directly (per channel and stage
// the interpolator, the half-band filters and the decimator into fresh blocks),
// the plain reference of that path.
#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Kernels/NUVAKResampleStep.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModFilter.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModProcessSeq.h"
#include "Support/FilterGeneratorTree.h"
#include "Support/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Measures the 2x, 4x and 8x oversampling round trip two ways over the same half-band designs:
// through process sequences, and through direct kernel calls. stages() builds one Stages on first
// use, which registers the three process tags, makes two half-band generators, wraps each in a
// one-item filter array and opens the four process definitions. RoundTripRig chains an upsampling
// sequence into a downsampling sequence and then a drain. Each render pushes one block through all
// three in that order. HalfBand and BM_ResampleKernelsOnly call the same interpolation, filter and
// decimation kernels on context blocks, and release each input block once its output exists.
constexpr int kFrames = 512;
constexpr int kChannels = 2;

// A tag that is already registered is left alone. Each new handler table is filled by the
// registration function and kept in a static vector that is never freed. The result of
// registerCreator is released without being checked.
template <class Create, class Register>
void registerTag(const char* tag, Create create, Register registration) {
    if (kor::CObject::Creators.findNode(kor::CString(tag)) != nullptr)
        return;
    static auto* kept = new std::vector<kor::CObjectHandlers*>;
    auto* table = new kor::CObjectHandlers;
    registration(*table);
    kept->push_back(table);
    kor::CErrorCodeInfo::release(kor::CObject::registerCreator(tag, create, table));
}

// The stage definitions: the rate changers and the two half-band filters, each
// filter's array holding its design at index 0 (the index the filter reads
// without an "index" parameter).
struct Stages {
    // The generators and filter arrays are made before the filter definitions, because those
    // definitions name the arrays by path, such as audio.fltarray.steep.
    Stages() {
        registerTag("audio:modFilter", &kor::CModFilterDef::create, &kor::CModFilterDef::registerHandlers);
        registerTag("audio:modInterpolator", &kor::CModInterpolatorDef::create, &kor::CModInterpolatorDef::registerHandlers);
        registerTag("audio:modDecimator", &kor::CModDecimatorDef::create, &kor::CModDecimatorDef::registerHandlers);
        using kor::CObject;
        CObject* audio = tree.make<CObject>(tree.root, "core:object", "audio");
        CObject* flt = tree.make<CObject>(audio, "core:object", "flt");
        steep = tree.make<kor::CAudioFilterHBFGen>(
            flt, "audio:fltgen-hbf", "hbf106t20",
            {{"type", "0"},
             {"a", "0.035832788431062100,0.272040143396457710,0.572057197235700250,0.827124761997323770"},
             {"b", "0.134090141943066930,0.424324871271868350,0.706292142138639220,0.941503094173755220"}});
        gentle = tree.make<kor::CAudioFilterHBFGen>(flt, "audio:fltgen-hbf", "hbf116t4",
                                                    {{"type", "0"},
                                                     {"a", "0.042454709865267684,0.393319893190328010"},
                                                     {"b", "0.170739850497499070,0.745713588720222980"}});
        CObject* arrays = tree.make<CObject>(audio, "core:object", "fltarray");
        // Two arrays: "steep" holds hbf106t20 and "soft" holds hbf116t4, each as the item at index
        // 0.
        for (const auto& [arrayName, path] : {std::pair{"steep", "audio.flt.hbf106t20"}, std::pair{"soft", "audio.flt.hbf116t4"}}) {
            CObject* a = tree.open(arrays, "audio:fltgen-array", arrayName);
            tree.make<kor::CAudioFilterGenArrayItem>(a, "audio:fltgen-array-item", "item", {{"fltgen", path}, {"index", "0"}});
            tree.close(a);
        }
        interpolator = def("audio:modInterpolator", "interp", {});
        decimator = def("audio:modDecimator", "decim", {});
        nearFilter = def("audio:modFilter", "near", {{"gen-array", "audio.fltarray.steep"}});
        farFilter = def("audio:modFilter", "far", {{"gen-array", "audio.fltarray.soft"}});
    }
    // Opens and closes a definition directly under the tree root. The result is null if the closed
    // object is not a process definition.
    const kor::CAudioProcessDefBase* def(const char* tag, const char* name, kortest::Attributes attributes) {
        return dynamic_cast<const kor::CAudioProcessDefBase*>(tree.close(tree.open(tree.root, tag, name, attributes)));
    }
    kortest::GeneratorTree tree;
    const kor::CAudioFilterHBFGen* steep = nullptr;
    const kor::CAudioFilterHBFGen* gentle = nullptr;
    const kor::CAudioProcessDefBase* interpolator = nullptr;
    const kor::CAudioProcessDefBase* decimator = nullptr;
    const kor::CAudioProcessDefBase* nearFilter = nullptr;
    const kor::CAudioProcessDefBase* farFilter = nullptr;
};

// A function-local static, so both benchmarks share one set of definitions and the tags are
// registered only once.
Stages& stages() {
    static Stages s;
    return s;
}

// A sink whose compute does nothing, so only the sequences' own work is timed.
struct Drain : kortest::TestNodeBase {
    void compute() override {}
};

struct RoundTripRig {
    // Both channels carry the same 512-frame test signal.
    explicit RoundTripRig(int stageCount) : input(kChannels, kortest::testSignal(kFrames, 9)) {
        Stages& s = stages();
        env.context = ctx.get();
        kortest::prepareNode(up, env, &upName);
        kortest::prepareNode(down, env, &downName);
        kortest::prepareNode(sink, env, &sinkName);
        const kor::CString interpDecim("modInterpDecim"), filter("modFilter");
        // up appends interpolator then filter for each stage. down inserts at the front, filter
        // ahead of decimator, so it mirrors up. For 2 stages: up is interp, near, interp, far;
        // down is far, decim, near, decim.
        for (int k = 0; k < stageCount; ++k) {
            const kor::CAudioProcessDefBase* f = k == 0 ? s.nearFilter : s.farFilter;
            up.insertProcess(up.getChildCount(), interpDecim, s.interpolator, -1);
            up.insertProcess(up.getChildCount(), filter, f, -1);
            down.insertProcess(0, interpDecim, s.decimator, -1);
            down.insertProcess(0, filter, f, -1);
        }
        // complete is false unless every insert added a child. The benchmark checks it before
        // timing.
        complete = up.getChildCount() == 2 * stageCount && down.getChildCount() == 2 * stageCount;
        up.attachProcessToOutput(&down, 0, 0);
        down.attachProcessToOutput(&sink, 0, 0);
        feed = std::make_unique<kortest::TestFeed>(up.connectInputPort(0, 0, 0.0), ctx.get(), kChannels);
        // Reserved once, so the sub-blocks the sink gathers during a render do not keep
        // reallocating it.
        sink.subBlocks.reserve(1 << 20);
    }
    ~RoundTripRig() {
        up.disconnect();
        down.disconnect();
    }
    // The sink's blocks are cleared after each render so they do not build up across iterations.
    void render() {
        feed->push(input);
        up.process();
        down.process();
        sink.process();
        sink.subBlocks.clear();
    }

    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    kor::CAudioProcessEnv env;
    kor::CString upName{"plugin.modUpsampler"};
    kor::CString downName{"plugin.modDownsampler"};
    kor::CString sinkName{"sink"};
    kor::CModProcessSeq up;
    kor::CModProcessSeq down;
    Drain sink;
    std::unique_ptr<kortest::TestFeed> feed;
    std::vector<std::vector<double>> input;
    bool complete = false;
};

// iterations x 512 host samples as an inverted rate gives seconds per host sample. For example,
// 1000 iterations in 0.1 s is 512000 samples, which gives about 195 ns each.
void setRate(benchmark::State& state) {
    state.counters["ns_per_host_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ResampleRoundTrip(benchmark::State& state) {
    // range(0) is the stage count: 1, 2 or 3 for 2x, 4x or 8x.
    RoundTripRig rig(static_cast<int>(state.range(0)));
    if (!rig.complete) {
        state.SkipWithError("stages not built");
        return;
    }
    // Eight untimed renders come first, so the filter below has run before it is checked.
    for (int i = 0; i < 8; ++i)
        rig.render();
    // Timing a filter that passes its input would flatter the figure.
    auto* f = dynamic_cast<kor::CModFilter*>(rig.up.getChild(1));
    // Child 1 of up is the first filter, since child 0 is the interpolator.
    if (f == nullptr || f->modules.getCount() == 0 || f->modules[0]->current->activeHead == nullptr) {
        state.SkipWithError("the half-band filter is not running");
        return;
    }
    for (auto _ : state)
        rig.render();
    setRate(state);
}
BENCHMARK(BM_ResampleRoundTrip)->Arg(1)->Arg(2)->Arg(3);

// One half-band section's kernels and state, set up from its design.
struct HalfBand {
    // Uses the first section the design generates at 44100 Hz; that section's type picks the
    // kernel set. The coefficient block is needed only by the init kernel, which fills the state
    // block, and it is released right after.
    HalfBand(CNUVAKContext& ctx, const kor::CAudioFilterGen& gen) : context(ctx) {
        kor::CAudioFilterStack stack;
        gen.generate(stack, 44100.0, nullptr, 0);
        const int kind = stack[0].type;
        gain = stack[0].gain;
        kernel = ctx.filterKernelSet[kind][CNUVAKContext::kSetProcessGain];
        int32_t coefficients = -1, length = 0;
        kor::CErrorCodeInfo::release(stack[0].acquireCoefficientBlock(ctx, coefficients, length));
        state = ctx.acquireBlock(ctx.filterKernelSet[kind][CNUVAKContext::kSetStateBytes]);
        kor::runGraphKernel(ctx, ctx.filterKernelSet[kind][CNUVAKContext::kSetInit], 0, 0.0, {state, coefficients});
        ctx.releaseBlock(coefficients);
    }
    ~HalfBand() { context.releaseBlock(state); }
    // A new block of n filtered samples; the input's use is given back.
    int32_t run(int32_t in, int n) {
        // n * 8 bytes holds n doubles.
        const int32_t out = context.acquireBlock(n * 8);
        kor::runGraphKernel(context, kernel, n, gain, {out, state, in});
        context.releaseBlock(in);
        return out;
    }
    CNUVAKContext& context;
    int32_t kernel = -1;
    int32_t state = -1;
    double gain = 1.0;
};

void BM_ResampleKernelsOnly(benchmark::State& state) {
    const int stageCount = static_cast<int>(state.range(0));
    Stages& s = stages();
    auto ctx = std::make_unique<CNUVAKContext>();
    // Both kernels are registered on this fresh context, which no process sequence uses.
    const int32_t interp = ctx->registerFunction("kor.nuvak.interp2", &NUVAK_interp2, 2, 1, 200, 5);
    const int32_t decim = ctx->registerFunction("kor.nuvak.decim2", &NUVAK_decim2, 2, 1, 200, 4);
    // Every channel and stage has its own filter state, stored at index c * stageCount + k.
    std::vector<std::unique_ptr<HalfBand>> upFilters, downFilters;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < stageCount; ++k) {
            upFilters.push_back(std::make_unique<HalfBand>(*ctx, k == 0 ? *s.steep : *s.gentle));
            downFilters.push_back(std::make_unique<HalfBand>(*ctx, k == 0 ? *s.steep : *s.gentle));
        }
    const std::vector<double> signal = kortest::testSignal(kFrames, 9);
    // The source block holds the signal for all iterations and is released only after the loop.
    const int32_t source = ctx->acquireBlock(kFrames * 8);
    for (int i = 0; i < kFrames; ++i)
        ctx->blockData(source)[i] = signal[i];
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) {
            int32_t x = source;
            // Retained because the first stage releases its input. This keeps source alive for the
            // next channel and iteration.
            ctx->retainBlock(x);
            int n = kFrames;
            for (int k = 0; k < stageCount; ++k) {
                // The interpolator doubles the length, so y holds 2n doubles. n goes 512, 1024,
                // 2048, 4096 over three stages.
                const int32_t y = ctx->acquireBlock(2 * n * 8);
                kor::runGraphKernel(*ctx, interp, n, 0.0, {y, x});
                ctx->releaseBlock(x);
                n *= 2;
                x = upFilters[c * stageCount + k]->run(y, n);
            }
            // Walks the stages backwards, reusing each stage's index, so the down path meets the
            // designs in mirror order: gentle filters first, steep last.
            for (int k = stageCount - 1; k >= 0; --k) {
                x = downFilters[c * stageCount + k]->run(x, n);
                n /= 2;
                const int32_t y = ctx->acquireBlock(n * 8);
                kor::runGraphKernel(*ctx, decim, n, 0.0, {y, x});
                ctx->releaseBlock(x);
                x = y;
            }
            // After the last decimation, n is back to 512 and x is the only block still held.
            ctx->releaseBlock(x);
        }
    }
    ctx->releaseBlock(source);
    // The filters give back their state blocks while the context they came from still exists.
    upFilters.clear();
    downFilters.clear();
    setRate(state);
}
BENCHMARK(BM_ResampleKernelsOnly)->Arg(1)->Arg(2)->Arg(3);

} // namespace
