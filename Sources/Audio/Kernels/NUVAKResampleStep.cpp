#include "Audio/Kernels/NUVAKResampleStep.h"

#include "Audio/Kernels/NUVAKKernel.h"

void NUVAK_interp2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    const double* in = s.data[1];
    for (int i = 0; i < n; ++i) {
        out[2 * i] = 2.0 * in[i];
        out[2 * i + 1] = 0.0;
    }
}

// Output sample i reads input 2i or 2i + 1, never an entry an earlier output
// overwrote, so the output may be the input block.
void NUVAK_decim2(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    const double* in = s.data[1];
    for (int i = 0; i < n; ++i)
        out[i] = in[2 * i];
}

void NUVAK_decim2s(const CNUVAKSchedule& s) {
    const int n = s.sampleCount;
    if (n <= 0)
        return;
    double* out = s.data[0];
    const double* in = s.data[1];
    for (int i = 0; i < n; ++i)
        out[i] = in[2 * i + 1];
}
