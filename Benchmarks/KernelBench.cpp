// Every sample-processing kernel over 512 samples; the "per_sample" counter is
// the time of one call divided by 512. The init, update and clear kernels are
// timed per call.
#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Audio/Kernels/NUVAKBiquad.h"
#include "Audio/Kernels/NUVAKCrossfade.h"
#include "Audio/Kernels/NUVAKCrunch.h"
#include "Audio/Kernels/NUVAKDenorm.h"
#include "Audio/Kernels/NUVAKFirstOrder.h"
#include "Audio/Kernels/NUVAKHalfBand.h"
#include "Audio/Kernels/NUVAKLanes.h"
#include "Audio/Kernels/NUVAKMeter.h"
#include "Audio/Kernels/NUVAKMidSide.h"
#include "Audio/Kernels/NUVAKPitchShift.h"
#include "Audio/Kernels/NUVAKResampleStep.h"
#include "Audio/Kernels/NUVAKSaturator.h"
#include "Audio/Kernels/NUVAKSmoother.h"
#include "Audio/Kernels/NUVAKTransient.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// Each kernel call covers this many samples, and every block holds four times as many (2048
// doubles). That leaves room for an output twice as long as the input (1024) and for any state
// record placed at the start of a block.
constexpr int kSamples = 512;

// Five blocks big enough for a 2x output or any state record; block 1 is the
// state block of stateful kernels.
struct Blocks {
    // The five blocks of one run. The constructor sizes each to 4 * kSamples, and schedule hands
    // out their data pointers.
    std::vector<double> b[5];
    // Each block is filled with a sum of two sines whose first term's frequency grows with the
    // block index, so no two blocks hold the same data. Magnitudes stay within 0.9. For example,
    // block 0, sample 0 is 0.6 * sin(0.01) ≈ 0.006.
    Blocks() {
        for (int k = 0; k < 5; ++k) {
            b[k].resize(4 * kSamples);
            for (int i = 0; i < 4 * kSamples; ++i)
                b[k][i] = 0.6 * std::sin(0.01 * (i + 1) * (k + 1)) + 0.3 * std::sin(0.173 * i);
        }
    }
    // The schedule holds raw pointers into the five vectors. It is valid only while this Blocks
    // lives and none of its vectors is resized.
    CNUVAKSchedule schedule(double param) {
        CNUVAKSchedule s;
        // Zeroing first means every schedule field not assigned below reads zero in the kernel.
        std::memset(&s, 0, sizeof s);
        s.sampleCount = kSamples;
        s.param = param;
        for (int k = 0; k < 5; ++k)
            s.data[k] = b[k].data();
        return s;
    }
};

// State preparation runs once, before the timed loop, so setting up state is never timed. The same
// schedule is then replayed each iteration. Stateful kernels therefore carry their record forward,
// and in-place kernels keep reworking their own output. The inverted rate counter gives seconds
// per sample: a call taking 1024 ns yields 2 ns per sample.
void runKernel(benchmark::State& state, CNUVAKFunction f, double param, const std::function<void(Blocks&)>& prepare,
               bool perSample) {
    Blocks blocks;
    if (prepare)
        prepare(blocks);
    // The schedule is built after prepare so its pointers are read after any block reassignment a
    // preparation makes, such as the copy into block 0 in the per-call entries.
    const CNUVAKSchedule s = blocks.schedule(param);
    for (auto _ : state) {
        // ClobberMemory after each call keeps the compiler from treating the kernel's stores as
        // dead.
        f(s);
        benchmark::ClobberMemory();
    }
    if (perSample)
        state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSamples,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// This is a one-off call for init kernels: data[0] is the record, data[1] the coefficients or
// extra input, and param is passed through. sampleCount stays 0 from the memset.
void callOn(CNUVAKFunction f, double* a, double* b, double param) {
    CNUVAKSchedule s;
    std::memset(&s, 0, sizeof s);
    s.data[0] = a;
    s.data[1] = b;
    s.param = param;
    f(s);
}

// State preparation per family; the state record sits in block 1.
void biquadState(Blocks& k) {
    // Four biquad coefficients go in through data[1], and the record is written into block 1.
    const double c[4] = {0.3, -0.2, 1.6, -0.7};
    callOn(NUVAK_fltbiqi, k.b[1].data(), const_cast<double*>(c), 0.0);
}
void heqState(Blocks& k) {
    // The equaliser's init takes ten values, passed the same way as the biquad's four.
    const double c[10] = {0.3, -0.2, 1.6, -0.7, 0.01, 0.01, 2.0, 2.0, 0.001, 0.001};
    callOn(NUVAK_fltheqi, k.b[1].data(), const_cast<double*>(c), 0.0);
}
void lphp1State(Blocks& k) {
    // The single coefficient is passed by address as a one-element array.
    const double c = 0.01;
    callOn(NUVAK_fltlphp1i, k.b[1].data(), const_cast<double*>(&c), 0.0);
}
void apfState(Blocks& k) {
    // Six values for the all-pass chain's init.
    const double c[6] = {0.1, 0.3, 0.5, 0.7, 0.8, 0.9};
    callOn(NUVAK_fltapf1_6i, k.b[1].data(), const_cast<double*>(c), 0.0);
}
// The N coefficients are spread evenly inside (0.05, 0.95) as 0.05 + 0.9 * (j + 1) / (N + 1). For
// N = 2 that gives 0.35 and 0.65. The init kernel is a parameter because each order has its own.
template <int N>
void halfBandState(Blocks& k, CNUVAKFunction init) {
    double c[N];
    for (int j = 0; j < N; ++j)
        c[j] = 0.05 + 0.9 * (j + 1) / (N + 1.0);
    callOn(init, k.b[1].data(), c, 0.0);
}
// Every second input sample +0.0, as the interpolator hands them on.
void zeroStuffed(Blocks& k) {
    // Odd indices of block 2 are zeroed over its full 2048 length, and even samples keep the sine
    // data.
    for (int i = 1; i < 4 * kSamples; i += 2)
        k.b[2][i] = 0.0;
}

void denormState(Blocks& k) {
    // The seed fills only the first four bytes of block 1; the rest keeps the sine data.
    const uint32_t seed = 12345;
    std::memcpy(k.b[1].data(), &seed, sizeof seed);
}
void transState(Blocks& k) {
    // The record is constructed in place over block 1's doubles, its fields are set, and then the
    // init kernel runs with 44100 as param.
    CNUVAK_trans* st = new (k.b[1].data()) CNUVAK_trans();
    st->sense = 0.5;
    st->time = 0.025;
    st->decay = 0.08;
    callOn(NUVAK_transi, k.b[1].data(), nullptr, 44100.0);
    // Block 2, the input in this layout, is rectified so every input sample is non-negative.
    for (double& v : k.b[2])
        v = std::fabs(v);
}
void attackState(Blocks& k) {
    // This follows the same pattern as the transient record: construct in place, set fields, then
    // init with param 44100.
    CNUVAK_crunchatk* st = new (k.b[1].data()) CNUVAK_crunchatk();
    st->attackTime = 0.02;
    st->attackType = 1;
    callOn(NUVAK_crunchatki, k.b[1].data(), nullptr, 44100.0);
    // The input is mapped to 0.3 + 0.5 * |v|, which keeps it within [0.3, 0.75] given the block
    // magnitudes of at most 0.9.
    for (double& v : k.b[2])
        v = 0.3 + 0.5 * std::fabs(v);
}
// "Type 1" (the product's): the fixed table index.
void attackStateFixed(Blocks& k) {
    // This reuses the full attack preparation, including the mapped input, and then changes only
    // the type.
    attackState(k);
    CNUVAK_crunchatk* st = reinterpret_cast<CNUVAK_crunchatk*>(k.b[1].data());
    st->attackType = 0;
    // Init runs again so any state it derives from attackType matches the new value.
    callOn(NUVAK_crunchatki, k.b[1].data(), nullptr, 44100.0);
}
void releaseState(Blocks& k) {
    // The release record is value-constructed with no fields set before init, and block 2 is then
    // rectified.
    new (k.b[1].data()) CNUVAK_crunchrls();
    callOn(NUVAK_crunchrlsi, k.b[1].data(), nullptr, 44100.0);
    for (double& v : k.b[2])
        v = std::fabs(v);
}
void pshiftState(Blocks& k) {
    // No placement construction here: only length is set over block 1's existing contents before
    // init. Block 2 is passed to init as data[1].
    CNUVAK_pshift* st = reinterpret_cast<CNUVAK_pshift*>(k.b[1].data());
    st->length = 256;
    callOn(NUVAK_pshifti, k.b[1].data(), k.b[2].data(), 0.0);
}
void satState(Blocks& k, int mode) {
    // mode picks the saturator's form; the "(pumping)" entries pass 1 and the plain ones 0.
    CNUVAK_satdth* st = new (k.b[1].data()) CNUVAK_satdth();
    st->mode = mode;
    st->drive = 4.0;
    callOn(NUVAK_satdthi, k.b[1].data(), nullptr, 44100.0);
}
void meterState(Blocks& k) {
    CNUVAK_meter* st = new (k.b[1].data()) CNUVAK_meter();
    st->startLevel = 1.0;
    // With 30 segments of 1470 samples the window spans 30 × 1470 = 44100 samples, equal to the
    // param passed to init.
    st->windowSegments = 30;
    st->segmentLength = 1470;
    st->fallTime = 0.3;
    st->useBias = 1;
    // Unlike the other inits, data[0] is block 0 and the record is block 1 in data[1]. The
    // per-call "meteri" entry relies on this, because runKernel's schedule has the same layout.
    callOn(NUVAK_meteri, k.b[0].data(), k.b[1].data(), 44100.0);
}
void xfadeState(Blocks& k) {
    // The crossfade init is called directly rather than through callOn, because it needs
    // sampleCount (660 here) set, and callOn leaves that field at zero.
    CNUVAKSchedule s;
    std::memset(&s, 0, sizeof s);
    s.data[0] = k.b[1].data();
    s.sampleCount = 660;
    NUVAK_xfadei(s);
}
void smootherState(Blocks& k) {
    CNUVAK_wssmoother* st = reinterpret_cast<CNUVAK_wssmoother*>(k.b[1].data());
    // Only freq is set over block 1 before init.
    st->freq = 20.0;
    callOn(NUVAK_wssmootheri, k.b[1].data(), nullptr, 44100.0);
    for (double& v : k.b[2])
        v = 0.2 + std::fabs(v);
}
void gainState(Blocks& k) {
    // The record is overwritten whole with five values through aggregate initialisation.
    CNUVAK_gain* st = reinterpret_cast<CNUVAK_gain*>(k.b[1].data());
    *st = CNUVAK_gain{0.0, 0.0, 0.0, 0.01, 1.0};
}
void positive(Blocks& k) {
    // Block 1 is rectified so the square-root kernel gets no negative inputs.
    for (double& v : k.b[1])
        v = std::fabs(v);
}
// In place, o *= a would decay into subnormal numbers over the iterations.
void unitFactors(Blocks& k) {
    // With factors of ±1 every value keeps its magnitude, and two iterations restore the original
    // block.
    for (size_t i = 0; i < k.b[1].size(); ++i)
        k.b[1][i] = (i & 1) ? -1.0 : 1.0;
}
void gainPair(Blocks& k) {
    // Only the first two entries of block 4 are set; the mid/side gain kernels get their pair from
    // there.
    k.b[4][0] = 0.8;
    k.b[4][1] = 1.2;
}

// An entry with a null prepare runs on the untouched sine blocks. perSample false marks init
// kernels that are timed per call.
struct Entry {
    const char* name;
    CNUVAKFunction func;
    double param;
    std::function<void(Blocks&)> prepare;
    bool perSample;
};

// The macro expands to two entries per order, the plain kernel and its "g" form with param 0.5,
// both prepared by the same order's init. For example, HB(4) gives "flthbf4" and "flthbf4g", both
// set up through NUVAK_flthbf4i.
#define HB(N)                                                                                                  \
    {"flthbf" #N, NUVAK_flthbf##N, 0.0, [](Blocks& k) { halfBandState<N>(k, NUVAK_flthbf##N##i); }, true},   \
        {"flthbf" #N "g", NUVAK_flthbf##N##g, 0.5, [](Blocks& k) { halfBandState<N>(k, NUVAK_flthbf##N##i); }, true}

// The list is a function-local static built once. Registration keeps pointers to its elements,
// which stay valid because the vector is never changed afterwards.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = {
        {"copy", NUVAK_copy, 0.0, nullptr, true},
        {"addc", NUVAK_addc, 0.5, nullptr, true},
        {"addcid", NUVAK_addcid, 0.0, nullptr, true},
        {"add2", NUVAK_add2, 0.0, nullptr, true},
        {"add2i", NUVAK_add2i, 0.0, nullptr, true},
        {"add3", NUVAK_add3, 0.0, nullptr, true},
        {"add4", NUVAK_add4, 0.0, nullptr, true},
        {"sub2", NUVAK_sub2, 0.0, nullptr, true},
        {"max2", NUVAK_max2, 0.0, nullptr, true},
        {"max2i", NUVAK_max2i, 0.0, nullptr, true},
        {"max3", NUVAK_max3, 0.0, nullptr, true},
        {"max4", NUVAK_max4, 0.0, nullptr, true},
        {"min2", NUVAK_min2, 0.0, nullptr, true},
        {"min3", NUVAK_min3, 0.0, nullptr, true},
        {"min4", NUVAK_min4, 0.0, nullptr, true},
        {"mix", NUVAK_mix, 0.3, nullptr, true},
        {"mix2", NUVAK_mix2, 0.0, nullptr, true},
        {"mixb", NUVAK_mixb, 0.0, nullptr, true},
        {"mixbc", NUVAK_mixbc, 0.7, nullptr, true},
        {"add2mul", NUVAK_add2mul, 0.5, nullptr, true},
        {"add3mul", NUVAK_add3mul, 0.5, nullptr, true},
        {"mulc", NUVAK_mulc, 0.9, nullptr, true},
        {"mulci", NUVAK_mulci, 1.0, nullptr, true},
        {"mul2", NUVAK_mul2, 0.0, nullptr, true},
        {"mul2i", NUVAK_mul2i, 0.0, unitFactors, true},
        {"mul2addi", NUVAK_mul2addi, 0.0, nullptr, true},
        {"abs", NUVAK_abs, 0.0, nullptr, true},
        {"sqrt", NUVAK_sqrt, 0.0, positive, true},
        {"fill0", NUVAK_fill0, 0.0, nullptr, true},
        {"fillc", NUVAK_fillc, 0.25, nullptr, true},
        {"filld", NUVAK_filld, 0.0, nullptr, true},
        {"xfade", NUVAK_xfade, 0.0, xfadeState, true},
        {"xfade0", NUVAK_xfade0, 0.2, xfadeState, true},
        {"fltbiqcommon", NUVAK_fltbiqcommon, 0.0, biquadState, true},
        {"fltbiqcommong", NUVAK_fltbiqcommong, 0.5, biquadState, true},
        {"fltbiqlp", NUVAK_fltbiqlp, 0.0, biquadState, true},
        {"fltbiqlpg", NUVAK_fltbiqlpg, 0.5, biquadState, true},
        {"fltbiqhp", NUVAK_fltbiqhp, 0.0, biquadState, true},
        {"fltbiqhpg", NUVAK_fltbiqhpg, 0.5, biquadState, true},
        {"fltbiqbp", NUVAK_fltbiqbp, 0.0, biquadState, true},
        {"fltbiqbpg", NUVAK_fltbiqbpg, 0.5, biquadState, true},
        {"fltbiqnotch", NUVAK_fltbiqnotch, 0.0, biquadState, true},
        {"fltbiqnotchg", NUVAK_fltbiqnotchg, 0.5, biquadState, true},
        {"fltheq", NUVAK_fltheq, 1.0, heqState, true},
        {"fltlp1a", NUVAK_fltlp1a, 0.0, lphp1State, true},
        {"fltlp1ag", NUVAK_fltlp1ag, 0.5, lphp1State, true},
        {"fltlp1b", NUVAK_fltlp1b, 0.0, lphp1State, true},
        {"fltlp1bg", NUVAK_fltlp1bg, 0.5, lphp1State, true},
        {"fltlp1c", NUVAK_fltlp1c, 0.0, lphp1State, true},
        {"fltlp1cg", NUVAK_fltlp1cg, 0.5, lphp1State, true},
        {"fltlp1d", NUVAK_fltlp1d, 0.0, lphp1State, true},
        {"fltlp1dg", NUVAK_fltlp1dg, 0.5, lphp1State, true},
        {"flthp1a", NUVAK_flthp1a, 0.0, lphp1State, true},
        {"flthp1ag", NUVAK_flthp1ag, 0.5, lphp1State, true},
        {"flthp1b", NUVAK_flthp1b, 0.0, lphp1State, true},
        {"flthp1bg", NUVAK_flthp1bg, 0.5, lphp1State, true},
        {"flthp1c", NUVAK_flthp1c, 0.0, lphp1State, true},
        {"flthp1cg", NUVAK_flthp1cg, 0.5, lphp1State, true},
        {"flthp1d", NUVAK_flthp1d, 0.0, lphp1State, true},
        {"flthp1dg", NUVAK_flthp1dg, 0.5, lphp1State, true},
            HB(2), HB(4), HB(6), HB(8), HB(10), HB(12), HB(14), HB(16),
        {"flthbf4g (zero-stuffed)", NUVAK_flthbf4g, 0.5, [](Blocks& k) { halfBandState<4>(k, NUVAK_flthbf4i); zeroStuffed(k); }, true},
        {"flthbf8g (zero-stuffed)", NUVAK_flthbf8g, 0.5, [](Blocks& k) { halfBandState<8>(k, NUVAK_flthbf8i); zeroStuffed(k); }, true},
        {"fltapf1_6", NUVAK_fltapf1_6, 0.0, apfState, true},
        {"fltapf1_6g", NUVAK_fltapf1_6g, 0.5, apfState, true},
        {"denorm", NUVAK_denorm, 0.0, denormState, true},
        {"denormn", NUVAK_denormn, 0.0, denormState, true},
        {"crunchatk", NUVAK_crunchatk, 0.0, attackState, true},
        {"crunchatk (fixed index)", NUVAK_crunchatk, 0.0, attackStateFixed, true},
        {"crunchrls", NUVAK_crunchrls, 0.0, releaseState, true},
        {"transvh", NUVAK_transvh, 0.0, transState, true},
        {"transh", NUVAK_transh, 0.0, transState, true},
        {"transm", NUVAK_transm, 0.0, transState, true},
        {"transl", NUVAK_transl, 0.0, transState, true},
        {"transvl", NUVAK_transvl, 0.0, transState, true},
        {"transdecay", NUVAK_transdecay, 0.0, transState, true},
        {"transvld", NUVAK_transvld, 0.0, transState, true},
        {"pshift", NUVAK_pshift, 0.0, pshiftState, true},
        {"satdth", NUVAK_satdth, 0.0, [](Blocks& k) { satState(k, 0); }, true},
        {"satdth (pumping)", NUVAK_satdth, 0.0, [](Blocks& k) { satState(k, 1); }, true},
        {"meter", NUVAK_meter, 0.0, meterState, true},
        {"metersub", NUVAK_metersub, 1.0, meterState, true},
        {"meterc", NUVAK_meterc, 0.0, meterState, true},
        {"metersubc", NUVAK_metersubc, 1.0, meterState, true},
        {"meterd", NUVAK_meterd, 0.0, meterState, true},
        {"metersubd", NUVAK_metersubd, 0.0, meterState, true},
        {"msenc", NUVAK_msenc, 0.0, nullptr, true},
        {"msdec", NUVAK_msdec, 0.0, nullptr, true},
        {"msmodenc", NUVAK_msmodenc, 0.0, gainPair, true},
        {"msmoddec", NUVAK_msmoddec, 0.0, gainPair, true},
        {"msmodinl", NUVAK_msmodinl, 0.0, gainPair, true},
        {"interp2", NUVAK_interp2, 0.0, nullptr, true},
        {"decim2", NUVAK_decim2, 0.0, nullptr, true},
        {"decim2s", NUVAK_decim2s, 0.0, nullptr, true},
        {"wssmoother", NUVAK_wssmoother, 0.0, smootherState, true},
        {"wssmoother2", NUVAK_wssmoother2, 0.0, smootherState, true},
        {"gain", NUVAK_gain, 0.0, gainState, true},
        // Per call.
        {"fltbiqi (call)", NUVAK_fltbiqi, 0.0, nullptr, false},
        {"flthbf16i (call)", NUVAK_flthbf16i, 0.0, nullptr, false},
        {"xfadei (call)", NUVAK_xfadei, 0.0, nullptr, false},
        {"transi (call)", NUVAK_transi, 44100.0, [](Blocks& k) { transState(k); k.b[0] = k.b[1]; }, false},
        {"crunchatki (call)", NUVAK_crunchatki, 44100.0, [](Blocks& k) { attackState(k); k.b[0] = k.b[1]; }, false},
        {"crunchrlsi (call)", NUVAK_crunchrlsi, 44100.0,
         [](Blocks& k) {
             // The prepared record is copied from block 1 into block 0, where the schedule's
             // data[0] points. The blocks are the same size, so this copies contents only.
             releaseState(k);
             k.b[0] = k.b[1];
         },
         false},
        {"satdthi (call)", NUVAK_satdthi, 44100.0, [](Blocks& k) { satState(k, 0); k.b[0] = k.b[1]; }, false},
        {"meteri (call)", NUVAK_meteri, 44100.0, meterState, false},
    };
    // The same vector is returned on every call, so pointers taken during registration stay valid
    // for the whole run.
    return list;
}

#undef HB

// Two channels through a kernel's two-channel form; "per_sample" is the time
// of one call divided by the samples of both channels.
void runPair(benchmark::State& state, CNUVAKPairFunction f, double param, const std::function<void(Blocks&)>& prepare) {
    // Each channel gets its own blocks, so the two channels share no state record or input.
    Blocks a, b;
    if (prepare) {
        prepare(a);
        prepare(b);
    }
    // Both schedules are built after preparation, for the same reason as in runKernel.
    const CNUVAKSchedule sa = a.schedule(param);
    const CNUVAKSchedule sb = b.schedule(param);
    for (auto _ : state) {
        f(sa, sb);
        benchmark::ClobberMemory();
    }
    // One call covers 2 × 512 samples, so a call taking 2048 ns reports 2 ns per sample.
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * kSamples,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The kernels with a plain form or a two-channel form beside the registered one:
// "NUVAK/<kernel>/plain" and "NUVAK/<kernel>/pair" stand beside "NUVAK/<kernel>".
struct FastEntry {
    const char* name;
    // A null plain or pair form means that form is not registered.
    CNUVAKFunction plain;
    CNUVAKPairFunction pair;
    double param;
    std::function<void(Blocks&)> prepare;
    // Only the saturator entries and the half-band entries built by HBF set this.
    bool levels = false; // its two-channel form has a form per vector level
};

// The name and function names are pasted together. For example, HBF(8, g, " (zero-stuffed)",
// zeroStuffed) gives "flthbf8g (zero-stuffed)" with NUVAKPlain_flthbf8g and NUVAKPair_flthbf8g.
// Every variant is initialised through the un-suffixed order's init before extra runs, and levels
// is set to true.
#define HBF(N, suffix, label, extra)                                                                            \
    {"flthbf" #N #suffix label, NUVAKPlain_flthbf##N##suffix, NUVAKPair_flthbf##N##suffix, 0.5,                \
     [](Blocks& k) {                                                                                           \
         halfBandState<N>(k, NUVAK_flthbf##N##i);                                                              \
         extra(k);                                                                                             \
     },                                                                                                        \
     true}

// A no-op extra step for HBF variants that need no input change.
void nothing(Blocks&) {}

const std::vector<FastEntry>& fastEntries() {
    // This is a function-local static like entries(), for the same pointer stability.
    static const std::vector<FastEntry> list = {
        {"fltbiqlp", nullptr, NUVAKPair_fltbiqlp, 0.0, biquadState},
        {"fltbiqlpg", nullptr, NUVAKPair_fltbiqlpg, 0.5, biquadState},
        {"fltbiqcommong", nullptr, NUVAKPair_fltbiqcommong, 0.5, biquadState},
        {"fltlp1bg", nullptr, NUVAKPair_fltlp1bg, 0.5, lphp1State},
        {"flthp1ag", nullptr, NUVAKPair_flthp1ag, 0.5, lphp1State},
        {"denorm", NUVAKPlain_denorm, nullptr, 0.0, denormState},
        {"crunchrls", NUVAKPlain_crunchrls, NUVAKPair_crunchrls, 0.0, releaseState},
        {"crunchatk (fixed index)", NUVAKPlain_crunchatk, nullptr, 0.0, attackStateFixed},
        {"pshift", nullptr, NUVAKPair_pshift, 0.0, pshiftState},
        {"crunchatk", nullptr, NUVAKPair_crunchatk, 0.0, attackState},
        {"transvl", nullptr, NUVAKPair_transvl, 0.0, transState},
        {"transdecay", nullptr, NUVAKPair_transdecay, 0.0, transState},
        {"satdth", nullptr, NUVAKPair_satdth, 0.0, [](Blocks& k) { satState(k, 0); }, true},
        {"satdth (pumping)", nullptr, NUVAKPair_satdth, 0.0, [](Blocks& k) { satState(k, 1); }, true},
        HBF(4, , "", nothing), HBF(4, g, "", nothing), HBF(8, , "", nothing), HBF(8, g, "", nothing),
        HBF(4, g, " (zero-stuffed)", zeroStuffed), HBF(8, g, " (zero-stuffed)", zeroStuffed),
    };
    return list;
}

#undef HBF

// Two low-pass sections in series over two channels, as the crossover runs
// them: "/pairs" the two two-channel forms one after the other, "/cascade" the
// cascade form; "per_sample" per sample of one section of one channel.
void runBiquadSeries(benchmark::State& state, bool cascade) {
    // Each channel has one Blocks per section, each holding that section's own biquad record.
    Blocks a[2], b[2]; // [section]: block 0 output, 1 record, 2 input
    for (Blocks* k : {&a[0], &a[1], &b[0], &b[1]})
        biquadState(*k);
    // The first section runs with param 1.0 and the "g" section with 0.5, matching the
    // single-section entries' 0.5 for the "g" forms.
    CNUVAKSchedule sa[2] = {a[0].schedule(1.0), a[1].schedule(0.5)};
    CNUVAKSchedule sb[2] = {b[0].schedule(1.0), b[1].schedule(0.5)};
    // The second section's input is pointed at the first section's output, so it filters what the
    // first section produced in the same iteration.
    sa[1].data[2] = sa[0].data[0];
    sb[1].data[2] = sb[0].data[0];
    for (auto _ : state) {
        if (cascade) {
            NUVAKCascade_fltbiqlp_fltbiqlpg(sa[0], sa[1], sb[0], sb[1]);
        } else {
            NUVAKPair_fltbiqlp(sa[0], sb[0]);
            NUVAKPair_fltbiqlpg(sa[1], sb[1]);
        }
        benchmark::ClobberMemory();
    }
    // Each iteration runs two sections on two channels, so one call counts as 4 × 512 samples.
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * 4 * kSamples,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The denormal guard's default-target form beside the registered one (which
// "NUVAK/denorm" runs at the widest vector level the machine offers).
void runDenormDefaultTarget(benchmark::State& state) {
    // The previous level is saved and restored afterwards so benchmarks that run later keep the
    // level they had.
    const NUVAKVectorLevel before = nuvakSetVectorLevel(NUVAKVectorLevel::Default);
    runKernel(state, NUVAK_denorm, 0.0, denormState, true);
    nuvakSetVectorLevel(before);
}
BENCHMARK(runDenormDefaultTarget)->Name("NUVAK/denorm/level0");

// The octave-down kernel's two-channel form at the default target beside the
// one "NUVAK/pshift/pair" runs (the widest level the machine offers).
void runPitchShiftPairDefaultTarget(benchmark::State& state) {
    // This uses the same save-and-restore of the vector level as the denormal benchmark above.
    const NUVAKVectorLevel before = nuvakSetVectorLevel(NUVAKVectorLevel::Default);
    runPair(state, NUVAKPair_pshift, 0.0, pshiftState);
    nuvakSetVectorLevel(before);
}
BENCHMARK(runPitchShiftPairDefaultTarget)->Name("NUVAK/pshift/pair/level0");

// Both captures go through runBiquadSeries; only the cascade flag differs.
BENCHMARK_CAPTURE(runBiquadSeries, pairs, false)->Name("NUVAK/fltbiqlp+fltbiqlpg/pairs");
BENCHMARK_CAPTURE(runBiquadSeries, cascade, true)->Name("NUVAK/fltbiqlp+fltbiqlpg/cascade");

// Registered at load time, one benchmark per kernel.
const bool registered = [] {
    // This lambda runs during static initialisation, so every benchmark is registered before the
    // benchmark library's main reads the list.
    for (const Entry& e : entries()) {
        // The lambda captures a pointer to the static entry rather than a copy of it, which works
        // because entries() never changes after it is built.
        const Entry* p = &e;
        benchmark::RegisterBenchmark(("NUVAK/" + std::string(e.name)).c_str(),
                                     [p](benchmark::State& st) { runKernel(st, p->func, p->param, p->prepare, p->perSample); });
    }
    for (const FastEntry& e : fastEntries()) {
        const FastEntry* p = &e;
        // Plain forms are always timed per sample, whatever the entry.
        if (p->plain != nullptr)
            benchmark::RegisterBenchmark(("NUVAK/" + std::string(e.name) + "/plain").c_str(),
                                         [p](benchmark::State& st) { runKernel(st, p->plain, p->param, p->prepare, true); });
        if (p->pair != nullptr)
            benchmark::RegisterBenchmark(("NUVAK/" + std::string(e.name) + "/pair").c_str(),
                                         [p](benchmark::State& st) { runPair(st, p->pair, p->param, p->prepare); });
        // The forms of the narrower vector levels the machine offers beside the
        // widest (the one "/pair" runs): "/pair/level0" is the default target's.
        if (p->pair != nullptr && p->levels)
            for (int level = 0; level < static_cast<int>(nuvakSupportedVectorLevel()); ++level)
                benchmark::RegisterBenchmark(("NUVAK/" + std::string(e.name) + "/pair/level" + std::to_string(level)).c_str(),
                                             [p, level](benchmark::State& st) {
                                                 // The level loop stops below
                                                 // nuvakSupportedVectorLevel(). For example, if that
                                                 // returns 2, only levels 0 and 1 are registered
                                                 // here, and the widest level is left to "/pair".
                                                 const NUVAKVectorLevel before =
                                                     nuvakSetVectorLevel(static_cast<NUVAKVectorLevel>(level));
                                                 runPair(st, p->pair, p->param, p->prepare);
                                                 // The previous level is restored so later benchmarks
                                                 // are not run at the level this one set.
                                                 nuvakSetVectorLevel(before);
                                             });
    }
    // The returned value itself is unused; it exists to make the registering lambda run.
    return true;
}();

} // namespace
