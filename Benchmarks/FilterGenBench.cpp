// `generate` of each of the product's filter generators, loaded from the shared
// description by the product's own start-up: one call per iteration into the
// same stack, as a filter recalculates when a parameter moves (sections come
// from the pools, which run warm after the first iterations).
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/Objects/CObject.h"
#include "Support/ProductEffect.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* const kGenerators[] = {
    "bypass",    "lp2_rbj",   "hp2_rbj",    "ls_rbj",     "hs_rbj",     "lp2_rbj_q",  "hp2_rbj_q",  "hp2_rbj_qi",
    "peak_magnusB", "lp1",    "lp1b",       "lp1c",       "lp1d",       "hp1",        "hp1b",       "hp1c",
    "hp1d",      "hbf212t20", "hbf186t20",  "hbf159t20",  "hbf133t20",  "hbf106t20",  "hbf80t20",   "hbf53t20",
    "hbf225t4",  "hbf171t4",  "hbf116t4",   "hbf62t4",    "hp2_bessel", "hp3_bessel", "hp4_bessel", "hp5_bessel",
    "hp6_bessel", "hp2_bworth", "hp3_bworth", "hp4_bworth", "hp5_bworth", "hp6_bworth", "lp4_lr",   "hp4_lr",
};

// The product's shared tree, started once.
bool startProduct() { return kortest::startUpProductOnce() && kor::CObject::SharedObject != nullptr; }

void BM_FilterGenerate(benchmark::State& state, const char* name) {
    const kor::CAudioFilterGen* gen =
        startProduct() ? dynamic_cast<const kor::CAudioFilterGen*>(
                             kor::CObject::SharedObject->findObjectInternal(kor::CString((std::string("audio.flt.") + name).c_str())))
                       : nullptr;
    if (gen == nullptr) {
        state.SkipWithError("generator not loaded");
        return;
    }
    const double params[3] = {1000.0, 1.4125375446227544, 0.7071};
    kor::CAudioFilterStack stack;
    for (auto _ : state) {
        gen->generate(stack, 48000.0, params, 3);
        benchmark::DoNotOptimize(stack.getCount());
        benchmark::ClobberMemory();
    }
    state.counters["sections"] = stack.getCount();
}

const bool registered = [] {
    for (const char* name : kGenerators)
        benchmark::RegisterBenchmark((std::string("BM_FilterGenerate/") + name).c_str(), BM_FilterGenerate, name);
    return true;
}();

} // namespace
