// The filter module's block path for each kind of filter the product runs, in
// ns per sample ("ns_per_sample"): one channel, chunks of 512 samples, the
// filter built by the module from the product's designs (frequency 1000 Hz at
// 48 kHz, unity gain, bandwidth 0.7071). BM_FilterModule/<design> runs the
// module's process(); BM_FilterKernelsOnly/<design> runs the same section
// kernels directly (one gain-variant call per section into a fresh block), the
// plain reference of that path. BM_FilterModulePair/<design>/<frames>/<form>
// runs two channels (two instances) of the design together as the terminal
// does, "direct" through the module's direct call of a two-channel or cascade
// form where the chain has one, "plain" through the engine's in-step run.
#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Processes/CModFilter.h"
#include "Support/FilterGeneratorTree.h"
#include "Support/GraphTestNodes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;

// The designs, built as the shared description builds them.
struct Designs {
    // Generators are built under "flt" in the order below; the RBJ designs come first because the
    // serial designs name "lp2_rbj_q" and "hp2_rbj_q" by relative path.
    Designs() {
        using kor::CObject;
        flt = tree.make<CObject>(tree.root, "core:object", "flt");
        // Builds one RBJ generator from a type string and the Q and inverted flags; is-type2 and
        // is-heq are always false.
        auto rbj = [&](const char* name, const char* type, bool q, bool inverted) {
            tree.make<kor::CAudioFilterRBJGen>(flt, "audio:fltgen-rbj", name,
                                               {{"type", type},
                                                {"is-q", q ? "true" : "false"},
                                                {"is-type2", "false"},
                                                {"is-inverted", inverted ? "true" : "false"},
                                                {"is-heq", "false"}});
        };
        rbj("lp2_rbj", "0", false, false);
        rbj("lp2_rbj_q", "0", true, false);
        rbj("hp2_rbj_q", "1", true, false);
        tree.make<kor::CAudioFilterMagnusGen>(flt, "audio:fltgen-magnus", "peak_magnusB", {{"type", "1"}});
        tree.make<kor::CAudioFilterLPHP1Gen>(flt, "audio:fltgen-lphp1", "lp1", {{"type", "0"}, {"use-gain", "true"}});
        tree.make<kor::CAudioFilterLPHP1Gen>(flt, "audio:fltgen-lphp1", "lp1d", {{"type", "3"}, {"use-gain", "true"}});
        tree.make<kor::CAudioFilterLPHP1Gen>(flt, "audio:fltgen-lphp1", "hp1d", {{"type", "7"}, {"use-gain", "true"}});
        tree.make<kor::CAudioFilterHBFGen>(
            flt, "audio:fltgen-hbf", "hbf106t20",
            {{"type", "0"},
             {"a", "0.035832788431062100,0.272040143396457710,0.572057197235700250,0.827124761997323770"},
             {"b", "0.134090141943066930,0.424324871271868350,0.706292142138639220,0.941503094173755220"}});
        tree.make<kor::CAudioFilterHBFGen>(flt, "audio:fltgen-hbf", "hbf116t4",
                                           {{"type", "0"},
                                            {"a", "0.042454709865267684,0.393319893190328010"},
                                            {"b", "0.170739850497499070,0.745713588720222980"}});
        // lp4_lr chains two lp2_rbj_q items with empty adjusts; hp6_bworth chains three hp2_rbj_q
        // items, each with its own three-value adjust.
        serial("lp4_lr", "^^lp2_rbj_q", {"", ""});
        serial("hp6_bworth", "^^hp2_rbj_q", {"1.0,1.0,0.7353981", "1.0,1.0,1.0", "1.0,1.0,2.729458351"});
    }
    // Opens a non-parallel serial generator, adds one item per adjust string (so the item count
    // equals adjusts.size()), each pointing at the same generator with z 0, then closes it.
    void serial(const char* name, const char* item, const std::vector<const char*>& adjusts) {
        kor::CObject* gen = tree.open(flt, "audio:fltgen-serial", name, {{"is-parallel", "false"}});
        for (const char* adjust : adjusts)
            tree.make<kor::CAudioFilterSerialGenItem>(gen, "audio:fltgen-serial-item", "item",
                                                      {{"fltgen", item}, {"z", "0"}, {"adjust", adjust}});
        tree.close(gen);
    }
    // Looks the design up as a child of "flt" by prepending "."; it yields null when the child is
    // missing or is not a CAudioFilterGen, and each benchmark turns that null into a skip.
    const kor::CAudioFilterGen* get(const char* name) const {
        return dynamic_cast<const kor::CAudioFilterGen*>(flt->findObjectInternal(kor::CString((std::string(".") + name).c_str())));
    }
    kortest::GeneratorTree tree;
    kor::CObject* flt = nullptr;
};

// Function-local static: the tree is built on first use and then shared by every registered
// benchmark.
Designs& designs() {
    static Designs d;
    return d;
}

// One filter module instance with one filter of the design, fed by a block of
// its own.
struct ModuleRig {
    // Members initialise in declaration order, so `own` exists before `ctx` is set from it; with a
    // shared context, `own` is still created but left unused. The seed picks the test signal, so
    // two rigs can carry different channels.
    explicit ModuleRig(const kor::CAudioFilterGen* gen, CNUVAKContext* shared = nullptr, int seed = 3)
        : ctx(shared != nullptr ? shared : own.get()), signal(kortest::testSignal(kFrames, seed)) {
        module.context = ctx;
        module.blockSum.context = ctx;
        module.configuredSampleRate = kRate;
        module.inputCount = module.outputCount = 1;
        // The input block is sized at 8 per frame (4096 for 512 frames) and filled with the signal
        // before any run.
        input.blockRef = ctx->acquireBlock(kFrames * 8);
        double* d = ctx->blockData(input.blockRef);
        for (int i = 0; i < kFrames; ++i)
            d[i] = signal[i];
        // The module reads its input through a pointer to a block pointer, so `slot` must stay
        // alive as long as the module.
        slot = &input;
        module.inputs[0] = &slot;
        module.blockLength = kFrames;
        // One filter: 1000 Hz, gain 1.0, bandwidth 0.7071, matching the values in the file's
        // opening comment.
        auto* f = new kor::CModFilterModule::CFilter;
        f->generator = gen;
        for (double v : {1000.0, 1.0, 0.7071})
            f->values.add(v);
        module.filters.add(f);
        // forceRecalc makes calcFilter compute the sections now; activeHead stays null if the
        // design leaves the filter inactive.
        module.forceRecalc = 1;
        module.calcFilter(*f);
        module.activeHead = f->active ? f : nullptr;
    }
    ~ModuleRig() { ctx->releaseBlock(input.blockRef); }
    // process() leaves a new output block each call; releasing it and resetting the ref to -1
    // keeps the pool from filling across iterations.
    void run() {
        module.process();
        ctx->releaseBlock(module.outputs[0].blockRef);
        module.outputs[0].blockRef = -1;
    }
    std::unique_ptr<CNUVAKContext> own = std::make_unique<CNUVAKContext>();
    CNUVAKContext* ctx;
    std::vector<double> signal;
    kor::CAudioBlock input;
    const kor::CAudioBlock* slot = nullptr;
    kor::CModFilterModule module;
};

// Counting iterations × 512 samples as a rate, inverted, reports time per sample.
void setRate(benchmark::State& state) {
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FilterModule(benchmark::State& state, const char* name) {
    const kor::CAudioFilterGen* gen = designs().get(name);
    if (gen == nullptr) {
        state.SkipWithError("design not built");
        return;
    }
    ModuleRig rig(gen);
    // Four untimed runs warm the pools and filter state before measuring.
    for (int i = 0; i < 4; ++i)
        rig.run();
    for (auto _ : state)
        rig.run();
    setRate(state);
    state.counters["sections"] = rig.module.activeHead != nullptr ? rig.module.activeHead->stages.getCount() : 0;
}

// Runs each stage's gain kernel by hand. The input is retained first, so the loop's release of the
// current input never frees the rig's own block. With two stages the trace is: retain in, in→out0,
// release in, out0→out1, release out0, release out1. With no active filter, only the retain and
// release remain.
void BM_FilterKernelsOnly(benchmark::State& state, const char* name) {
    const kor::CAudioFilterGen* gen = designs().get(name);
    if (gen == nullptr) {
        state.SkipWithError("design not built");
        return;
    }
    ModuleRig rig(gen);
    kor::CModFilterModule::CFilter* f = rig.module.activeHead;
    CNUVAKContext& ctx = *rig.ctx;
    for (auto _ : state) {
        int32_t in = rig.input.blockRef;
        ctx.retainBlock(in);
        for (int k = 0; f != nullptr && k < f->stages.getCount(); ++k) {
            const int32_t out = ctx.acquireBlock(kFrames * 8);
            kor::runGraphKernel(ctx, f->stages[k].gainKernel, kFrames, f->stages[k].gain, {out, f->stages[k].state, in});
            ctx.releaseBlock(in);
            in = out;
        }
        ctx.releaseBlock(in);
    }
    setRate(state);
}

// Two channels of one design in one context, run together in calls of
// `frames` samples.
void BM_FilterModulePair(benchmark::State& state, const char* name, int frames, bool plain) {
    const kor::CAudioFilterGen* gen = designs().get(name);
    if (gen == nullptr) {
        state.SkipWithError("design not built");
        return;
    }
    // Both rigs share one context so the pair runs as the terminal would. Seeds 3 and 4 give the
    // two channels different signals.
    CNUVAKContext ctx;
    ModuleRig left(gen, &ctx, 3);
    ModuleRig right(gen, &ctx, 4);
    ModuleRig* both[2] = {&left, &right};
    for (ModuleRig* r : both) {
        r->module.resetFilters(); // notes the chain's calls for the pair run
        // plainPairs selects the engine's in-step run ("plain") instead of the module's direct
        // two-channel or cascade call ("direct").
        r->module.plainPairs = plain ? 1 : 0;
        r->module.blockLength = frames;
    }
    // Returns false when processPair declines to run the two modules together; otherwise it frees
    // both outputs, as ModuleRig::run does for one.
    const auto run = [&] {
        if (!kor::CModFilterModule::processPair(left.module, right.module))
            return false;
        for (ModuleRig* r : both) {
            ctx.releaseBlock(r->module.outputs[0].blockRef);
            r->module.outputs[0].blockRef = -1;
        }
        return true;
    };
    // The first, untimed call checks that the pair runs together at all and doubles as a warm-up.
    if (!run()) {
        state.SkipWithError("the pair does not run together");
        return;
    }
    for (auto _ : state)
        run();
    // The count is iterations × frames, not × 2, so each reported sample covers both channels.
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const char* const kPairDesigns[] = {"lp1", "lp2_rbj", "lp4_lr", "hp6_bworth"};

const char* const kDesigns[] = {"lp1",       "lp1d",     "hp1d",   "lp2_rbj",  "peak_magnusB",
                                "lp4_lr",    "hp6_bworth", "hbf106t20", "hbf116t4"};

// Registration runs during static initialisation: 9 designs × 2 single benchmarks, plus 4 pair
// designs × 2 frame sizes × 2 forms, for 34 benchmarks in all.
const bool registered = [] {
    for (const char* name : kDesigns) {
        benchmark::RegisterBenchmark((std::string("BM_FilterModule/") + name).c_str(), BM_FilterModule, name);
        benchmark::RegisterBenchmark((std::string("BM_FilterKernelsOnly/") + name).c_str(), BM_FilterKernelsOnly, name);
    }
    for (const char* name : kPairDesigns)
        for (int frames : {32, 512})
            for (bool plain : {false, true})
                benchmark::RegisterBenchmark(
                    (std::string("BM_FilterModulePair/") + name + "/" + std::to_string(frames) + (plain ? "/plain" : "/direct"))
                        .c_str(),
                    BM_FilterModulePair, name, frames, plain);
    return true;
}();

} // namespace
