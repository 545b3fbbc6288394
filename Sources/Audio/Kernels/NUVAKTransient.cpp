#include "Audio/Kernels/NUVAKTransient.h"

#include "Audio/Kernels/NUVAKKernel.h"
#include "Audio/Kernels/NUVAKLanes.h"

#include <cmath>

namespace {

enum class Sense { VeryHigh, High, Medium, Low, VeryLow };

template <Sense S>
inline double senseFunction(double q) {
    if constexpr (S == Sense::VeryHigh) {
        const double q2 = q * q;
        const double q4 = q2 * q2;
        const double q8 = q4 * q4;
        return 1.0 - q8 * q8;
    } else if constexpr (S == Sense::High) {
        const double q2 = q * q;
        return 1.0 - q2 * q2;
    } else if constexpr (S == Sense::Medium) {
        return 1.0 - q;
    } else if constexpr (S == Sense::Low) {
        return 1.0 - std::sqrt(std::sqrt(q));
    } else {
        return 1.0 - std::sqrt(std::sqrt(std::sqrt(std::sqrt(q))));
    }
}

template <Sense S>
constexpr int senseGainIndex() {
    switch (S) {
    case Sense::VeryHigh: return 4;
    case Sense::High: return 0;
    case Sense::Medium: return 1;
    case Sense::Low: return 2;
    default: return 3;
    }
}

template <Sense S>
void runSense(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_trans* st = reinterpret_cast<CNUVAK_trans*>(s.data[1]);
    const double* in = s.data[2];
    const double K = st->senseGain[senseGainIndex<S>()];
    const double cFast = st->cFast, cRise = st->cRise, cFall = st->cFall;
    const double c0 = st->cOut[0], c1 = st->cOut[1], c2 = st->cOut[2], c3 = st->cOut[3];
    double fast = st->fast, slow = st->slow;
    double t1 = st->t1, t2 = st->t2, t3 = st->t3, t4 = st->t4;
    for (int i = 0; i < n; ++i) {
        const double x = in[i];
        fast = fast + (x - fast) * cFast;
        slow = slow + (x - slow) * (x > slow ? cRise : cFall);
        double v;
        if (fast > slow) {
            const double q = slow / fast;
            v = senseFunction<S>(q) * K + 1e-15;
            if (v > 1.0)
                v = 1.0;
        } else {
            v = 1e-15;
        }
        t1 = t1 + (v - t1) * c0;
        t2 = t2 + (t1 - t2) * c1;
        t3 = t3 + (t2 - t3) * c2;
        t4 = t4 + (t3 - t4) * c3;
        out[i] = t4;
    }
    st->fast = fast;
    st->slow = slow;
    st->t1 = t1;
    st->t2 = t2;
    st->t3 = t3;
    st->t4 = t4;
}

// One channel of runSense, the loop body as a step per sample, for the
// two-channel forms: two of them step in one loop, their chains of dependent
// samples side by side, each through the kernel's operations in its order.
template <Sense S>
struct SenseChannel {
    double* out;
    CNUVAK_trans* st;
    const double* in;
    double K, cFast, cRise, cFall, c0, c1, c2, c3;
    double fast, slow, t1, t2, t3, t4;

    explicit SenseChannel(const CNUVAKSchedule& s)
        : out(s.data[0]), st(reinterpret_cast<CNUVAK_trans*>(s.data[1])), in(s.data[2]),
          K(st->senseGain[senseGainIndex<S>()]), cFast(st->cFast), cRise(st->cRise), cFall(st->cFall),
          c0(st->cOut[0]), c1(st->cOut[1]), c2(st->cOut[2]), c3(st->cOut[3]), fast(st->fast), slow(st->slow),
          t1(st->t1), t2(st->t2), t3(st->t3), t4(st->t4) {}

    inline void step(int i) {
        const double x = in[i];
        fast = fast + (x - fast) * cFast;
        slow = slow + (x - slow) * (x > slow ? cRise : cFall);
        double v;
        if (fast > slow) {
            const double q = slow / fast;
            v = senseFunction<S>(q) * K + 1e-15;
            if (v > 1.0)
                v = 1.0;
        } else {
            v = 1e-15;
        }
        t1 = t1 + (v - t1) * c0;
        t2 = t2 + (t1 - t2) * c1;
        t3 = t3 + (t2 - t3) * c2;
        t4 = t4 + (t3 - t4) * c3;
        out[i] = t4;
    }
    void finish() {
        st->fast = fast;
        st->slow = slow;
        st->t1 = t1;
        st->t2 = t2;
        st->t3 = t3;
        st->t4 = t4;
    }
};

// One channel of NUVAK_transdecay in the same way.
struct DecayChannel {
    double* io;
    CNUVAK_trans* st;
    double cAttack, cDecay, env;

    explicit DecayChannel(const CNUVAKSchedule& s)
        : io(s.data[0]), st(reinterpret_cast<CNUVAK_trans*>(s.data[1])), cAttack(st->cAttack), cDecay(st->cDecay),
          env(st->env) {}

    inline void step(int i) {
        const double v = io[i];
        env = env + (v - env) * (v > env ? cAttack : cDecay);
        io[i] = env;
    }
    void finish() { st->env = env; }
};

// A sense kernel and the decay follower in one loop, as running the sense
// kernel and then NUVAK_transdecay over its output: the follower's chain of
// dependent samples runs beside the sense kernel's instead of after it.
template <Sense S>
struct SenseDecayChannel {
    SenseChannel<S> sense;
    DecayChannel decay;

    explicit SenseDecayChannel(const CNUVAKSchedule& s) : sense(s), decay(s) {}

    inline void step(int i) {
        sense.step(i);
        decay.step(i);
    }
    void finish() {
        sense.finish();
        decay.finish();
    }
};

// The sense function of two samples side by side, each lane as senseFunction
// computes it for its sample.
template <Sense S>
inline NUVAKPairValue senseFunctionPair(NUVAKPairValue q) {
    const NUVAKPairValue one = {1.0, 1.0};
    if constexpr (S == Sense::VeryHigh) {
        const NUVAKPairValue q2 = q * q;
        const NUVAKPairValue q4 = q2 * q2;
        const NUVAKPairValue q8 = q4 * q4;
        return one - q8 * q8;
    } else if constexpr (S == Sense::High) {
        const NUVAKPairValue q2 = q * q;
        return one - q2 * q2;
    } else if constexpr (S == Sense::Medium) {
        return one - q;
    } else if constexpr (S == Sense::Low) {
        return one - nuvakSqrt(nuvakSqrt(q));
    } else {
        return one - nuvakSqrt(nuvakSqrt(nuvakSqrt(nuvakSqrt(q))));
    }
}

// The one-channel loop two samples a step. The followers, the output stages
// and the decay follower step one sample after the other as in
// SenseDecayChannel, the slow and the decay follower each computing both of
// its steps (rising and falling) and then taking the one its comparison picks,
// so that the comparison no longer lies on the follower's chain of dependent
// samples ahead of the multiplication. Where the fast follower is above the slow one at both
// samples (an onset lasts many samples), the two shaped values are computed
// side by side in the lanes of a pair: one division and the square roots for
// both, which the processor's divider would otherwise take one after the
// other. Elsewhere each sample takes its value as SenseChannel gives it.
template <Sense S>
void runSenseDecay(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    CNUVAK_trans* st = reinterpret_cast<CNUVAK_trans*>(s.data[1]);
    const double* in = s.data[2];
    const double K = st->senseGain[senseGainIndex<S>()];
    const double cFast = st->cFast, cRise = st->cRise, cFall = st->cFall;
    const double c0 = st->cOut[0], c1 = st->cOut[1], c2 = st->cOut[2], c3 = st->cOut[3];
    const double cAttack = st->cAttack, cDecay = st->cDecay;
    double fast = st->fast, slow = st->slow;
    double t1 = st->t1, t2 = st->t2, t3 = st->t3, t4 = st->t4;
    double env = st->env;
    const NUVAKPairValue gain = {K, K}, floor = {1e-15, 1e-15};
    auto shaped = [K](double f, double w) {
        double v = 1e-15;
        if (f > w) {
            v = senseFunction<S>(w / f) * K + 1e-15;
            if (v > 1.0)
                v = 1.0;
        }
        return v;
    };
    // The slow follower's step for input x: both steps, then the one the
    // comparison picks, as for the decay follower below.
    auto slowStep = [cRise, cFall](double x, double y) {
        const double d = x - y;
        const double rise = y + d * cRise;
        const double fall = y + d * cFall;
        return x > y ? rise : fall;
    };
    auto output = [&](double v) {
        t1 = t1 + (v - t1) * c0;
        t2 = t2 + (t1 - t2) * c1;
        t3 = t3 + (t2 - t3) * c2;
        t4 = t4 + (t3 - t4) * c3;
        // Both steps, then the one the comparison picks: the comparison runs
        // beside the step instead of ahead of its multiplication.
        const double d = t4 - env;
        const double up = env + d * cAttack;
        const double down = env + d * cDecay;
        env = t4 > env ? up : down;
        return env;
    };
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const double x0 = in[i];
        const double x1 = in[i + 1];
        const double fast0 = fast + (x0 - fast) * cFast;
        const double slow0 = slowStep(x0, slow);
        fast = fast0 + (x1 - fast0) * cFast;
        slow = slowStep(x1, slow0);
        double v0, v1;
        if (fast0 > slow0 && fast > slow) {
            const NUVAKPairValue v =
                senseFunctionPair<S>(NUVAKPairValue{slow0, slow} / NUVAKPairValue{fast0, fast}) * gain + floor;
            v0 = v[0] > 1.0 ? 1.0 : v[0];
            v1 = v[1] > 1.0 ? 1.0 : v[1];
        } else {
            v0 = shaped(fast0, slow0);
            v1 = shaped(fast, slow);
        }
        out[i] = output(v0);
        out[i + 1] = output(v1);
    }
    if (i < n) {
        const double x = in[i];
        fast = fast + (x - fast) * cFast;
        slow = slowStep(x, slow);
        out[i] = output(shaped(fast, slow));
    }
    st->fast = fast;
    st->slow = slow;
    st->t1 = t1;
    st->t2 = t2;
    st->t3 = t3;
    st->t4 = t4;
    st->env = env;
}

// Two channels of one kernel in one loop; the calls share no block (the engine
// pairs only such calls), so each channel gets what the kernel gives it alone.
// Calls of different lengths run one after the other.
template <class Channel>
void runChannelPair(const CNUVAKSchedule& a, const CNUVAKSchedule& b, CNUVAKFunction alone) {
    if (a.sampleCount != b.sampleCount) {
        alone(a);
        alone(b);
        return;
    }
    const int n = a.sampleCount;
    if (n <= 0)
        return;
    Channel ca(a), cb(b);
    for (int i = 0; i < n; ++i) {
        ca.step(i);
        cb.step(i);
    }
    ca.finish();
    cb.finish();
}

inline void clearFollowers(CNUVAK_trans* st) {
    st->fast = st->slow = 0.0;
    st->t1 = st->t2 = st->t3 = st->t4 = 0.0;
    st->env = 0.0;
}

} // namespace

void NUVAK_transvh(const CNUVAKSchedule& s) { runSense<Sense::VeryHigh>(s); }
void NUVAK_transh(const CNUVAKSchedule& s) { runSense<Sense::High>(s); }
void NUVAK_transm(const CNUVAKSchedule& s) { runSense<Sense::Medium>(s); }
void NUVAK_transl(const CNUVAKSchedule& s) { runSense<Sense::Low>(s); }
void NUVAK_transvl(const CNUVAKSchedule& s) { runSense<Sense::VeryLow>(s); }

void NUVAK_transdecay(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* io = s.data[0];
    CNUVAK_trans* st = reinterpret_cast<CNUVAK_trans*>(s.data[1]);
    const double cAttack = st->cAttack, cDecay = st->cDecay;
    double env = st->env;
    for (int i = 0; i < n; ++i) {
        const double v = io[i];
        env = env + (v - env) * (v > env ? cAttack : cDecay);
        io[i] = env;
    }
    st->env = env;
}

void NUVAK_transi(const CNUVAKSchedule& s) {
    CNUVAK_trans* st = reinterpret_cast<CNUVAK_trans*>(s.data[0]);
    const double fs = s.param;
    const double sense = st->sense;
    const double sense2 = sense * sense;
    const double k0 = 0.5 * st->scale * (1.0 + 2.5 * (sense2 * sense2));
    st->senseGain[0] = k0;
    st->senseGain[1] = 3.0 * k0;
    st->senseGain[2] = 10.0 * k0;
    st->senseGain[3] = 40.0 * k0;
    st->senseGain[4] = 0.55 * k0;
    const double x = 3.7699111843077517 / (fs * st->time);
    const double m = 0.6 * sense + 0.2;
    st->cFast = onePoleCoef(x);
    st->cRise = onePoleCoef(m * x);
    st->cFall = onePoleCoef(m * (m * x));
    const double y = 1507.9644737231006 / fs;
    st->cOut[0] = onePoleCoef(7.56 * y);
    st->cOut[1] = onePoleCoef(1.31 * y);
    st->cOut[2] = st->cOut[1];
    st->cOut[3] = onePoleCoef(1.5 * y);
    st->cAttack = onePoleCoef(kNUVAKTwoPi / (fs * st->time));
    st->cDecay = onePoleCoef(kNUVAKTwoPi / (fs * st->decay));
    clearFollowers(st);
}

void NUVAK_transc(const CNUVAKSchedule& s) { clearFollowers(reinterpret_cast<CNUVAK_trans*>(s.data[0])); }

void NUVAKPair_transvh(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseChannel<Sense::VeryHigh>>(a, b, NUVAK_transvh);
}
void NUVAKPair_transh(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseChannel<Sense::High>>(a, b, NUVAK_transh);
}
void NUVAKPair_transm(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseChannel<Sense::Medium>>(a, b, NUVAK_transm);
}
void NUVAKPair_transl(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseChannel<Sense::Low>>(a, b, NUVAK_transl);
}
void NUVAKPair_transvl(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseChannel<Sense::VeryLow>>(a, b, NUVAK_transvl);
}
void NUVAKPair_transdecay(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<DecayChannel>(a, b, NUVAK_transdecay);
}

void NUVAK_transvhd(const CNUVAKSchedule& s) { runSenseDecay<Sense::VeryHigh>(s); }
void NUVAK_transhd(const CNUVAKSchedule& s) { runSenseDecay<Sense::High>(s); }
void NUVAK_transmd(const CNUVAKSchedule& s) { runSenseDecay<Sense::Medium>(s); }
void NUVAK_transld(const CNUVAKSchedule& s) { runSenseDecay<Sense::Low>(s); }
void NUVAK_transvld(const CNUVAKSchedule& s) { runSenseDecay<Sense::VeryLow>(s); }

void NUVAKPair_transvhd(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseDecayChannel<Sense::VeryHigh>>(a, b, NUVAK_transvhd);
}
void NUVAKPair_transhd(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseDecayChannel<Sense::High>>(a, b, NUVAK_transhd);
}
void NUVAKPair_transmd(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseDecayChannel<Sense::Medium>>(a, b, NUVAK_transmd);
}
void NUVAKPair_transld(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseDecayChannel<Sense::Low>>(a, b, NUVAK_transld);
}
void NUVAKPair_transvld(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    runChannelPair<SenseDecayChannel<Sense::VeryLow>>(a, b, NUVAK_transvld);
}
