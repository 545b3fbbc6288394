/*
 * Implements the convolver's kernels over blocks handed in through a CNUVAKSchedule (data
 * pointers, a sample count and a scalar param). Frame acquisition builds a double-length frame
 * from the previous block and the new one, the rdft calls transform blocks in place into the
 * packed real-spectrum layout, and the multiply kernels combine packed spectra bin by bin, either
 * storing or accumulating. The direct-form kernels keep their history in caller-owned blocks (a
 * previous sample, or a duplicated ring with its position), read at entry and written back at
 * exit, so successive calls continue one stream.
 */
#include "Audio/Kernels/NUVAKConvolution.h"

#include "Audio/Kernels/NUVAKKernel.h"
#include "Platform/RealFFT.h"

namespace {

// Example: nuvakPackedCount(5, 3) is 5 + (3 << 24), which unpacks to count 5 here and shift 3
// below.
inline int packedCount(int32_t sampleCount) { return sampleCount & kNUVAKPackedCountMask; }
inline int packedShift(int32_t sampleCount) { return sampleCount >> kNUVAKPackedShift; }

template <bool Add>
void spectrumMultiply(const CNUVAKSchedule& s) {
    int n = packedCount(s.sampleCount);
    if (n <= 0)
        return;
    const int bins = 1 << packedShift(s.sampleCount); // B: bins 0 .. B
    double* o = s.data[0];
    const double* x = s.data[1];
    const double* h = s.data[2];
    // param carries the first bin as a double; rounding to the nearest integer tolerates a value
    // slightly off a whole number.
    int first = static_cast<int>(std::floor(s.param + 0.5));
    // Bin 0 is real and sits alone in element 0, so it takes a real product and uses up one of the
    // n bins before the complex loop.
    if (first == 0) {
        const double v = x[0] * h[0];
        o[0] = Add ? o[0] + v : v;
        n -= 1;
        first = 1;
    }
    if (n == 0)
        return;
    int end = first + n;
    // A range that reaches bin B, the real Nyquist bin stored in element 1, is multiplied alone,
    // and the loop stops at B - 1. Example: B = 4, first 0, count 5 covers element 0, element 1,
    // then bins 1 to 3.
    if (end == bins + 1) {
        const double v = x[1] * h[1];
        o[1] = Add ? o[1] + v : v;
        end = bins;
    }
    for (int k = first; k < end; ++k) {
        const double xr = x[2 * k], xi = x[2 * k + 1];
        const double hr = h[2 * k], hi = h[2 * k + 1];
        const double re = xr * hr - xi * hi;
        const double im = xr * hi + xi * hr;
        if (Add) {
            o[2 * k] += re;
            o[2 * k + 1] += im;
        } else {
            o[2 * k] = re;
            o[2 * k + 1] = im;
        }
    }
}

template <bool Add>
void packedProduct(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double* a = s.data[1];
    const double* b = s.data[2];
    // Elements 0 and 1 are the real bins 0 and n/2, multiplied without a partner; a count of 1
    // touches only element 0.
    const int reals = n < 2 ? n : 2;
    for (int i = 0; i < reals; ++i)
        o[i] = Add ? o[i] + a[i] * b[i] : a[i] * b[i];
    // The rest are interleaved (real, imaginary) pairs; the test i + 1 < n leaves a trailing
    // unpaired element untouched.
    for (int i = 2; i + 1 < n; i += 2) {
        const double re = a[i] * b[i] - a[i + 1] * b[i + 1];
        const double im = a[i] * b[i + 1] + a[i + 1] * b[i];
        if (Add) {
            o[i] += re;
            o[i + 1] += im;
        } else {
            o[i] = re;
            o[i + 1] = im;
        }
    }
}

// One ring kernel pass with `taps` taps; the position moves by `step` modulo L
// (step L - 1 is one back; with L a power of two that is the mask step).
void ringConvolution(const CNUVAKSchedule& s, int taps, bool maskStep) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    double* state = s.data[1];
    double* ring = s.data[2];
    const double* h = s.data[3];
    const double* x = s.data[4];
    const int length = static_cast<int>(state[0]);
    const int step = static_cast<int>(state[1]);
    int position = static_cast<int>(state[2]);
    for (int i = 0; i < n; ++i) {
        // The mask step L - 1 moves one back: with L = 8, (0 + 7) & 7 = 7. The newest sample
        // therefore sits at the lowest address of the tap run and meets h[0].
        position = maskStep ? (position + step) & step : (position + step) % length;
        ring[position] = x[i];
        // Because of the copy L above, the taps from position read older samples at position + j
        // without wrapping, for up to L taps.
        ring[position + length] = x[i];
        const double* r = ring + position;
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
            sum += r[j] * h[j];
        o[i] = sum;
    }
    // Only the position changes; length and step stay as the state's builder set them.
    state[2] = position;
}

} // namespace

void NUVAK_convacquire(const CNUVAKSchedule& s) {
    const int n = packedCount(s.sampleCount);
    if (n <= 0)
        return;
    const int half = 1 << packedShift(s.sampleCount);
    double* frame = s.data[0];
    double* store = s.data[1];
    const double* in = s.data[2];
    const double g = s.param;
    for (int i = 0; i < n; ++i) {
        // The store is read into the upper half before it is overwritten, so the frame ends up
        // with the new scaled block below and the previous block above.
        frame[half + i] = store[i];
        const double v = g * in[i];
        store[i] = v;
        frame[i] = v;
    }
}

void NUVAK_convmult(const CNUVAKSchedule& s) { spectrumMultiply<false>(s); }
void NUVAK_convmultadd(const CNUVAKSchedule& s) { spectrumMultiply<true>(s); }

void NUVAK_rdftf(const CNUVAKSchedule& s) {
    // data[1] holds the integer work table in double storage and is reinterpreted for rdft.
    rdft(s.sampleCount, 1, s.data[0], reinterpret_cast<int*>(s.data[1]), s.data[2]);
}

void NUVAK_rdfti(const CNUVAKSchedule& s) {
    rdft(s.sampleCount, -1, s.data[0], reinterpret_cast<int*>(s.data[1]), s.data[2]);
}

void NUVAK_rdftm(const CNUVAKSchedule& s) { packedProduct<false>(s); }
void NUVAK_rdftma(const CNUVAKSchedule& s) { packedProduct<true>(s); }

void NUVAK_rdftsqr(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const int reals = n < 2 ? n : 2;
    // The real bins square directly; each pair uses (x + iy)^2 = x^2 - y^2 + 2ixy.
    for (int i = 0; i < reals; ++i)
        o[i] = o[i] * o[i];
    for (int i = 2; i + 1 < n; i += 2) {
        // Both parts are read before either is written, since the square is taken in place.
        const double x = o[i], y = o[i + 1];
        o[i] = x * x - y * y;
        o[i + 1] = 2.0 * x * y;
    }
}

void NUVAK_basicconv0(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    const double h0 = s.data[3][0];
    const double* x = s.data[4];
    for (int i = 0; i < n; ++i)
        o[i] = h0 * x[i];
}

void NUVAK_basicconv1(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* o = s.data[0];
    double* previous = s.data[2];
    const double h0 = s.data[3][0], h1 = s.data[3][1];
    const double* x = s.data[4];
    // last carries the previous block's final input, so the first output pairs x[0] with it; it is
    // stored back for the next call.
    double last = previous[0];
    for (int i = 0; i < n; ++i) {
        const double v = x[i];
        o[i] = h0 * v + h1 * last;
        last = v;
    }
    previous[0] = last;
}

void NUVAK_basicconv2(const CNUVAKSchedule& s) { ringConvolution(s, 4, true); }
void NUVAK_basicconv3(const CNUVAKSchedule& s) { ringConvolution(s, 8, true); }

void NUVAK_basicconv4(const CNUVAKSchedule& s) {
    // The tap count is the ring length in data[1][0], which is read only when there are samples to
    // process.
    ringConvolution(s, s.sampleCount > 0 ? static_cast<int>(s.data[1][0]) : 0, false);
}
