// The two-channel form of every kernel that has one, and the cascade forms of
// kernels in series. The engine looks a kernel's forms up here when the kernel
// is registered and when it runs two channels in step.
#include "Audio/Kernels/NUVAKBiquad.h"
#include "Audio/Kernels/NUVAKCrossfade.h"
#include "Audio/Kernels/NUVAKCrunch.h"
#include "Audio/Kernels/NUVAKFirstOrder.h"
#include "Audio/Kernels/NUVAKHalfBand.h"
#include "Audio/Kernels/NUVAKLanes.h"
#include "Audio/Kernels/NUVAKPitchShift.h"
#include "Audio/Kernels/NUVAKSaturator.h"
#include "Audio/Kernels/NUVAKTransient.h"

namespace {

// One row of the table: a one-channel kernel and its two-channel form.
struct PairForm {
    CNUVAKFunction kernel;
    CNUVAKPairFunction pair;
};

// Pastes the kernel name into both function names: NUVAK_PAIR(xfade) becomes {NUVAK_xfade,
// NUVAKPair_xfade}.
#define NUVAK_PAIR(name) PairForm{NUVAK_##name, NUVAKPair_##name}
// Both half-band forms of one order: NUVAK_PAIR_HALFBAND(4) lists flthbf4 and flthbf4g.
#define NUVAK_PAIR_HALFBAND(N) NUVAK_PAIR(flthbf##N), NUVAK_PAIR(flthbf##N##g)

// `nuvakPairForm` scans this in order, so a kernel listed twice would resolve to its first row.
const PairForm kPairForms[] = {
    NUVAK_PAIR(fltbiqcommon), NUVAK_PAIR(fltbiqcommong), NUVAK_PAIR(fltbiqlp),    NUVAK_PAIR(fltbiqlpg),
    NUVAK_PAIR(fltbiqhp),     NUVAK_PAIR(fltbiqhpg),     NUVAK_PAIR(fltbiqbp),    NUVAK_PAIR(fltbiqbpg),
    NUVAK_PAIR(fltbiqnotch),  NUVAK_PAIR(fltbiqnotchg),
    NUVAK_PAIR(fltlp1a),      NUVAK_PAIR(fltlp1ag),      NUVAK_PAIR(fltlp1b),     NUVAK_PAIR(fltlp1bg),
    NUVAK_PAIR(fltlp1c),      NUVAK_PAIR(fltlp1cg),      NUVAK_PAIR(fltlp1d),     NUVAK_PAIR(fltlp1dg),
    NUVAK_PAIR(flthp1a),      NUVAK_PAIR(flthp1ag),      NUVAK_PAIR(flthp1b),     NUVAK_PAIR(flthp1bg),
    NUVAK_PAIR(flthp1c),      NUVAK_PAIR(flthp1cg),      NUVAK_PAIR(flthp1d),     NUVAK_PAIR(flthp1dg),
    NUVAK_PAIR(satdth),       NUVAK_PAIR(crunchrls),     NUVAK_PAIR(crunchatk),
    NUVAK_PAIR(transvh),      NUVAK_PAIR(transh),        NUVAK_PAIR(transm),      NUVAK_PAIR(transl),
    NUVAK_PAIR(transvl),      NUVAK_PAIR(transdecay),    NUVAK_PAIR(pshift),
    NUVAK_PAIR(transvhd),     NUVAK_PAIR(transhd),       NUVAK_PAIR(transmd),     NUVAK_PAIR(transld),
    NUVAK_PAIR(transvld),     NUVAK_PAIR(xfade),
    NUVAK_PAIR_HALFBAND(2),  NUVAK_PAIR_HALFBAND(4),  NUVAK_PAIR_HALFBAND(6),  NUVAK_PAIR_HALFBAND(8),
    NUVAK_PAIR_HALFBAND(10), NUVAK_PAIR_HALFBAND(12), NUVAK_PAIR_HALFBAND(14), NUVAK_PAIR_HALFBAND(16),
};

#undef NUVAK_PAIR_HALFBAND
#undef NUVAK_PAIR

// `first` runs before `second` on each channel, and that order is part of the key.
struct CascadeForm {
    CNUVAKFunction first;
    CNUVAKFunction second;
    CNUVAKCascadePairFunction cascade;
};

#define NUVAK_CASCADE(first, second) CascadeForm{NUVAK_##first, NUVAK_##second, NUVAKCascade_##first##_##second}
// Three ordered pairs for each biquad shape: plain then plain, plain then g, and g then g. The
// order g then plain is not listed, so its lookup gives null.
#define NUVAK_CASCADES_BIQUAD(shape)                                                                        \
    NUVAK_CASCADE(fltbiq##shape, fltbiq##shape), NUVAK_CASCADE(fltbiq##shape, fltbiq##shape##g),           \
        NUVAK_CASCADE(fltbiq##shape##g, fltbiq##shape##g)

const CascadeForm kCascadeForms[] = {
    NUVAK_CASCADES_BIQUAD(common), NUVAK_CASCADES_BIQUAD(lp),    NUVAK_CASCADES_BIQUAD(hp),
    NUVAK_CASCADES_BIQUAD(bp),     NUVAK_CASCADES_BIQUAD(notch),
};

#undef NUVAK_CASCADES_BIQUAD
#undef NUVAK_CASCADE

} // namespace

// A linear search by function pointer. A kernel with no row gives null.
CNUVAKPairFunction nuvakPairForm(CNUVAKFunction kernel) {
    for (const PairForm& form : kPairForms)
        if (form.kernel == kernel)
            return form.pair;
    return nullptr;
}

// Both pointers must match in order: (fltbiqlp, fltbiqlpg) finds a form, but (fltbiqlpg, fltbiqlp)
// does not.
CNUVAKCascadePairFunction nuvakCascadePairForm(CNUVAKFunction first, CNUVAKFunction second) {
    for (const CascadeForm& form : kCascadeForms)
        if (form.first == first && form.second == second)
            return form.cascade;
    return nullptr;
}
