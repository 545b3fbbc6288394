#pragma once
// Plain references for the transform and the convolver, written straight from
// their sums: the real DFT in the packed layout (bin 0 and bin n/2 in elements 0
// and 1, then the pairs of bins 1 .. n/2 - 1), its unnormalised inverse, and a
// direct convolution. Angles are reduced exactly ((j k) mod n) and sums run in
// long double, so the references are far more exact than the fast forms.
#include <cmath>
#include <cstddef>
#include <vector>

namespace kortest {

// cos and sin of 2 pi t / n for t = 0 .. n-1, in long double.
struct DirectDFTTable {
    explicit DirectDFTTable(int n) : n(n), c(n), s(n) {
        const long double step = 2.0L * 3.141592653589793238462643383279502884L / n;
        for (int t = 0; t < n; ++t) {
            c[t] = std::cos(step * t);
            s[t] = std::sin(step * t);
        }
    }
    int n;
    std::vector<long double> c, s;
};

// Bin k of the forward transform: R = sum x[j] cos(2 pi j k / n), I = sum x[j] sin(...).
inline void directBin(const DirectDFTTable& table, const double* x, int k, double& re, double& im) {
    const int n = table.n;
    long double r = 0, i = 0;
    int t = 0;
    for (int j = 0; j < n; ++j) {
        r += x[j] * table.c[t];
        i += x[j] * table.s[t];
        t += k;
        if (t >= n)
            t -= n;
    }
    re = static_cast<double>(r);
    im = static_cast<double>(i);
}

// The packed element e (0 .. n-1) of the forward transform of x.
inline double directPackedElement(const DirectDFTTable& table, const double* x, int e) {
    double re, im;
    if (e == 0) {
        directBin(table, x, 0, re, im);
        return re;
    }
    if (e == 1) {
        directBin(table, x, table.n / 2, re, im);
        return re;
    }
    directBin(table, x, e / 2, re, im);
    return (e & 1) ? im : re;
}

inline std::vector<double> directPackedDFT(const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    DirectDFTTable table(n);
    std::vector<double> out(n);
    for (int e = 0; e < n; ++e)
        out[e] = directPackedElement(table, x.data(), e);
    return out;
}

// Point j of the unnormalised inverse of a packed spectrum:
// (R0 + R[n/2] cos(pi j)) / 2 + sum_{k=1}^{n/2-1} (R[k] cos(2 pi j k / n) + I[k] sin(2 pi j k / n)).
inline double directInversePoint(const DirectDFTTable& table, const double* packed, int j) {
    const int n = table.n;
    long double v = 0.5L * (packed[0] + ((j & 1) ? -packed[1] : packed[1]));
    int t = 0;
    for (int k = 1; k < n / 2; ++k) {
        t += j;
        if (t >= n)
            t -= n;
        v += packed[2 * k] * table.c[t] + packed[2 * k + 1] * table.s[t];
    }
    return static_cast<double>(v);
}

// y[i] = sum_m h[m] x[i - m], with x[i] = x[0] for i < 0 (the input extended
// backwards by its first sample).
inline std::vector<double> directConvolutionPrimed(const std::vector<double>& x, const std::vector<double>& h) {
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        long double sum = 0;
        for (size_t m = 0; m < h.size(); ++m)
            sum += h[m] * (m <= i ? x[i - m] : x[0]);
        y[i] = static_cast<double>(sum);
    }
    return y;
}

} // namespace kortest
