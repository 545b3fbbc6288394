#pragma once
// The frequency response of filter sections as their kernels run them: each
// section type read the way its kernel family reads the coefficient block (the
// shaped biquads take their numerator for granted, the first-order stages share
// one coefficient, the half-band filter sums two all-pass branches, ...), times
// the section's gain. Written from the kernels' difference equations, not from
// any design, so that a generator's sections can be held against the design a
// test computes on its own.
#include "Audio/Filters/CAudioFilterStack.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace kortest {

using Complex = std::complex<double>;

// The coefficient block the kernels read: `a` then `b`.
inline std::vector<double> coefficientBlock(const kor::CAudioFilterStackItem& s) {
    std::vector<double> block;
    for (int i = 0; i < s.a.getCount(); ++i)
        block.push_back(s.a[i]);
    for (int i = 0; i < s.b.getCount(); ++i)
        block.push_back(s.b[i]);
    return block;
}

// H(e^jw) of one section at w radians per sample; NaN for a section whose block
// is shorter than its kernels read or whose type has no kernels.
inline Complex sectionResponse(const kor::CAudioFilterStackItem& s, double w) {
    const std::vector<double> c = coefficientBlock(s);
    const Complex z1 = std::polar(1.0, -w);
    const Complex z2 = z1 * z1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto need = [&](size_t n) { return c.size() >= n; };
    const int type = s.type;
    if ((type >= 0 && type <= 4) || type == 22) {
        if (!need(type == 22 ? 10 : 4))
            return nan;
        Complex numerator;
        switch (type) {
        case 1: numerator = 1.0 + 2.0 * z1 + z2; break;
        case 2: numerator = 1.0 - 2.0 * z1 + z2; break;
        case 3: numerator = 1.0 - z2; break;
        case 4: numerator = 1.0 + c[0] * z1 + z2; break;
        default: numerator = 1.0 + c[0] * z1 + c[1] * z2; break; // 0, and 22 at a steady level factor
        }
        return s.gain * numerator / (1.0 - c[2] * z1 - c[3] * z2);
    }
    if (type >= 5 && type <= 12) {
        if (!need(1))
            return nan;
        const double k = c[0];
        const int stages = (type - 5) % 4 + 1;
        const Complex lowPass = k / (1.0 - (1.0 - k) * z1);
        const Complex stage = type <= 8 ? lowPass : 1.0 - lowPass;
        return s.gain * std::pow(stage, stages);
    }
    if (type >= 13 && type <= 20) {
        const size_t pairs = static_cast<size_t>(type - 12);
        if (!need(2 * pairs))
            return nan;
        Complex first = 1.0, second = 1.0;
        for (size_t j = 0; j < pairs; ++j) {
            first *= (c[j] + z2) / (1.0 + c[j] * z2);
            second *= (c[pairs + j] + z2) / (1.0 + c[pairs + j] * z2);
        }
        return s.gain * (first + z1 * second);
    }
    if (type == 23) {
        if (!need(6))
            return nan;
        Complex chain = 1.0;
        for (int j = 0; j < 6; ++j)
            chain *= (c[j] + z1) / (1.0 + c[j] * z1);
        return s.gain * chain;
    }
    return nan;
}

// The cascade of a stack's sections (1 for an empty stack).
inline Complex stackResponse(const kor::CAudioFilterStack& stack, double w) {
    Complex h = 1.0;
    for (int i = 0; i < stack.getCount(); ++i)
        h *= sectionResponse(stack[i], w);
    return h;
}

inline double decibels(Complex h) { return 20.0 * std::log10(std::abs(h)); }

} // namespace kortest
