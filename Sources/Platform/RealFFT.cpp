// The real transform of n points runs as a complex transform of m = n/2 points
// over the even (real part) and odd (imaginary part) samples, followed by the
// split step that separates the two half spectra (forward), or preceded by its
// reverse (inverse).
//
// The complex transform is an in-place decimation in time: a bit-reversal
// permutation, then radix-4 stages (one radix-2 stage first when log2 m is odd).
//
// Work tables:
//   ip[0] = n the tables were built for (0: not built), ip[1] = h = floor(log2(m) / 2),
//   ip[2 ..] = the h-bit reversal of 0 .. 2^h - 1 (2^h <= sqrt(m) entries);
//   w[t] = cos(2 pi t / n) for t = 0 .. n/4 (a quarter wave; the sine of the
//   same angle is w[n/4 - t]), n/4 + 1 <= n/2 entries.
#include "Platform/RealFFT.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

int log2Of(int n) {
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

bool isPowerOfTwo(int n) { return n >= 2 && (n & (n - 1)) == 0; }

void buildTables(int n, int* ip, double* w) {
    const int quarter = n / 4;
    if (quarter == 0) {
        w[0] = 1.0;
    } else {
        // Each value from the smaller of the two angles it can be taken from, so
        // that cosine and sine of one angle are equally exact.
        const double step = kTwoPi / n;
        for (int t = 0; t <= quarter; ++t)
            w[t] = 2 * t <= quarter ? std::cos(step * t) : std::sin(step * (quarter - t));
        w[0] = 1.0;
        w[quarter] = 0.0;
    }
    const int halfBits = (log2Of(n) - 1) / 2;
    ip[1] = halfBits;
    int* reversed = ip + 2;
    for (int t = 0; t < (1 << halfBits); ++t) {
        int r = 0;
        for (int b = 0; b < halfBits; ++b)
            if (t & (1 << b))
                r |= 1 << (halfBits - 1 - b);
        reversed[t] = r;
    }
    ip[0] = n;
}

inline void swapComplex(double* a, int i, int j) {
    std::swap(a[2 * i], a[2 * j]);
    std::swap(a[2 * i + 1], a[2 * j + 1]);
}

// Permutes the m = 2^bits complex points of a into bit-reversed order.
void bitReverse(double* a, int bits, const int* ip) {
    const int halfBits = ip[1];
    const int* reversed = ip + 2;
    const int half = 1 << halfBits;
    if (bits == 2 * halfBits) {
        for (int hi = 0; hi < half; ++hi)
            for (int lo = 0; lo < half; ++lo) {
                const int i = (hi << halfBits) | lo;
                const int j = (reversed[lo] << halfBits) | reversed[hi];
                if (i < j)
                    swapComplex(a, i, j);
            }
    } else {
        // One middle bit between the two halves stays in place.
        for (int hi = 0; hi < half; ++hi)
            for (int mid = 0; mid < 2; ++mid)
                for (int lo = 0; lo < half; ++lo) {
                    const int i = (hi << (halfBits + 1)) | (mid << halfBits) | lo;
                    const int j = (reversed[lo] << (halfBits + 1)) | (mid << halfBits) | reversed[hi];
                    if (i < j)
                        swapComplex(a, i, j);
                }
    }
}

// cos and sin of 2 pi t / n for 0 <= t < n, from the quarter-wave table.
inline void angle(const double* w, int quarter, int t, double& c, double& s) {
    if (t <= quarter) {
        c = w[t];
        s = w[quarter - t];
    } else if (t <= 2 * quarter) {
        c = -w[2 * quarter - t];
        s = w[t - quarter];
    } else if (t <= 3 * quarter) {
        c = -w[t - 2 * quarter];
        s = -w[3 * quarter - t];
    } else {
        c = w[4 * quarter - t];
        s = -w[t - 3 * quarter];
    }
}

// The twiddles w1, w2, w3 of one radix-4 butterfly: W^t, W^2t, W^3t in units of
// 2 pi / n, with the sign of the transform's exponent applied to the sines.
struct Twiddles {
    double r1, i1, r2, i2, r3, i3;
};

template <int Sign>
inline Twiddles twiddles(const double* w, int quarter, int t) {
    Twiddles tw;
    angle(w, quarter, t, tw.r1, tw.i1);
    angle(w, quarter, 2 * t, tw.r2, tw.i2);
    angle(w, quarter, 3 * t, tw.r3, tw.i3);
    tw.i1 *= Sign;
    tw.i2 *= Sign;
    tw.i3 *= Sign;
    return tw;
}

// One radix-4 butterfly over the four quarter points x0..x3 of a group (each a
// complex pair). The four inputs are the sub-transforms of the residues 0, 2, 1
// and 3 of the group's points, as bit-reversed order leaves them.
template <int Sign>
inline void butterfly4(double* x0, double* x1, double* x2, double* x3, const Twiddles& tw) {
    const double t0r = x0[0], t0i = x0[1];
    const double t1r = tw.r2 * x1[0] - tw.i2 * x1[1], t1i = tw.r2 * x1[1] + tw.i2 * x1[0];
    const double t2r = tw.r1 * x2[0] - tw.i1 * x2[1], t2i = tw.r1 * x2[1] + tw.i1 * x2[0];
    const double t3r = tw.r3 * x3[0] - tw.i3 * x3[1], t3i = tw.r3 * x3[1] + tw.i3 * x3[0];
    const double sr = t0r + t1r, si = t0i + t1i;
    const double dr = t0r - t1r, di = t0i - t1i;
    const double ur = t2r + t3r, ui = t2i + t3i;
    const double vr = t2r - t3r, vi = t2i - t3i;
    // Sign * i * v
    const double jr = -Sign * vi, ji = Sign * vr;
    x0[0] = sr + ur;
    x0[1] = si + ui;
    x2[0] = sr - ur;
    x2[1] = si - ui;
    x1[0] = dr + jr;
    x1[1] = di + ji;
    x3[0] = dr - jr;
    x3[1] = di - ji;
}

// The same without twiddles (the first point of every group).
template <int Sign>
inline void butterfly4Plain(double* x0, double* x1, double* x2, double* x3) {
    const double sr = x0[0] + x1[0], si = x0[1] + x1[1];
    const double dr = x0[0] - x1[0], di = x0[1] - x1[1];
    const double ur = x2[0] + x3[0], ui = x2[1] + x3[1];
    const double vr = x2[0] - x3[0], vi = x2[1] - x3[1];
    const double jr = -Sign * vi, ji = Sign * vr;
    x0[0] = sr + ur;
    x0[1] = si + ui;
    x2[0] = sr - ur;
    x2[1] = si - ui;
    x1[0] = dr + jr;
    x1[1] = di + ji;
    x3[0] = dr - jr;
    x3[1] = di - ji;
}

// The complex transform of m = 2^bits points of a, already in bit-reversed
// order, with the exponent's sign Sign; n = 2m is the real size the table serves.
template <int Sign>
void complexStages(double* a, int m, int bits, int n, const double* w) {
    const int quarter = n / 4;
    int length = 4;
    if (bits & 1) {
        for (int i = 0; i < m; i += 2) {
            double* x = a + 2 * i;
            const double r = x[0] - x[2], im = x[1] - x[3];
            x[0] += x[2];
            x[1] += x[3];
            x[2] = r;
            x[3] = im;
        }
        length = 8;
    }
    // The twiddles of a stage are looked up in runs of up to kRun into a small
    // local table; for each run the groups run outermost, so every butterfly
    // reads four short contiguous stretches of the data.
    constexpr int kRun = 32;
    Twiddles local[kRun];
    for (; length <= m; length *= 4) {
        const int q = length / 4;
        const int unit = n / length; // table steps per point of the sub-length
        for (int j0 = 0; j0 < q; j0 += kRun) {
            const int run = q - j0 < kRun ? q - j0 : kRun;
            for (int j = 0; j < run; ++j)
                local[j] = twiddles<Sign>(w, quarter, (j0 + j) * unit);
            const int first = j0 == 0 ? 1 : 0; // point 0 of a group needs no twiddle
            for (int g = 0; g < m; g += length) {
                double* x = a + 2 * (g + j0);
                if (first)
                    butterfly4Plain<Sign>(x, x + 2 * q, x + 4 * q, x + 6 * q);
                for (int j = first; j < run; ++j) {
                    double* y = x + 2 * j;
                    butterfly4<Sign>(y, y + 2 * q, y + 4 * q, y + 6 * q, local[j]);
                }
            }
        }
    }
}

// Z (the complex transform of the packed even/odd samples) to the packed real
// spectrum: X[k] = E[k] + W^k O[k] with E, O the spectra of the even and odd
// samples, and X[m-k] = conj(E[k] - W^k O[k]).
void splitForward(double* a, int m, int n, const double* w) {
    const int quarter = n / 4;
    const double z0r = a[0], z0i = a[1];
    a[0] = z0r + z0i;
    a[1] = z0r - z0i;
    for (int k = 1, kk = m - 1; k < kk; ++k, --kk) {
        const double ar = a[2 * k], ai = a[2 * k + 1];
        const double br = a[2 * kk], bi = a[2 * kk + 1];
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double orr = 0.5 * (ai + bi), oi = 0.5 * (br - ar);
        const double wr = w[k], wi = w[quarter - k];
        const double pr = wr * orr - wi * oi, pi = wr * oi + wi * orr;
        a[2 * k] = er + pr;
        a[2 * k + 1] = ei + pi;
        a[2 * kk] = er - pr;
        a[2 * kk + 1] = pi - ei;
    }
    // Bin m/2 (n/4) pairs with itself and keeps its value.
}

// The reverse of splitForward: Z[k] = E[k] + i O[k].
void splitInverse(double* a, int m, int n, const double* w) {
    const int quarter = n / 4;
    const double x0 = a[0], xm = a[1];
    a[0] = 0.5 * (x0 + xm);
    a[1] = 0.5 * (x0 - xm);
    for (int k = 1, kk = m - 1; k < kk; ++k, --kk) {
        const double xr = a[2 * k], xi = a[2 * k + 1];
        const double yr = a[2 * kk], yi = a[2 * kk + 1];
        const double er = 0.5 * (xr + yr), ei = 0.5 * (xi - yi);
        const double pr = 0.5 * (xr - yr), pi = 0.5 * (xi + yi);
        const double wr = w[k], wi = w[quarter - k];
        const double orr = pr * wr + pi * wi, oi = pi * wr - pr * wi;
        a[2 * k] = er - oi;
        a[2 * k + 1] = ei + orr;
        a[2 * kk] = er + oi;
        a[2 * kk + 1] = orr - ei;
    }
}

} // namespace

int rdftIntTableSize(int n) {
    if (n < 2)
        return 3;
    return static_cast<int>(std::ceil(std::sqrt(n / 2.0) + 2.0));
}

int rdftTrigTableSize(int n) { return n < 2 ? 1 : n / 2; }

void rdft(int n, int isgn, double* a, int* ip, double* w) {
    if (!isPowerOfTwo(n) || a == nullptr || ip == nullptr || w == nullptr)
        return;
    if (ip[0] != n)
        buildTables(n, ip, w);
    const int m = n / 2;
    const int bits = log2Of(m);
    if (isgn >= 0) {
        bitReverse(a, bits, ip);
        complexStages<1>(a, m, bits, n, w);
        splitForward(a, m, n, w);
    } else {
        splitInverse(a, m, n, w);
        bitReverse(a, bits, ip);
        complexStages<-1>(a, m, bits, n, w);
    }
}
