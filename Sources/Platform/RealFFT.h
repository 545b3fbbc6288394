#pragma once
// The real-input fast Fourier transform in the packed layout that the system's
// transform kernels and image code call: `rdft`.
//
// Forward (isgn = 1), n real points in a[0..n-1] become the spectrum
//     R[k] = sum_j a[j] cos(2 pi j k / n),  0 <= k <= n/2
//     I[k] = sum_j a[j] sin(2 pi j k / n),  0 <  k <  n/2
// packed in place as a[0] = R[0], a[1] = R[n/2], a[2k] = R[k], a[2k+1] = I[k].
//
// Inverse (isgn = -1), the packed spectrum becomes
//     a[j] = (R[0] + R[n/2] cos(pi j)) / 2
//            + sum_{k=1}^{n/2-1} (R[k] cos(2 pi j k / n) + I[k] sin(2 pi j k / n)),
// which is not normalised: a forward and an inverse transform in a row multiply
// the data by n/2.
//
// n is a power of two from 2 up. The caller owns two work tables sized for n:
//     ip: at least rdftIntTableSize(n) ints, ceil(sqrt(n/2) + 2);
//     w:  at least rdftTrigTableSize(n) doubles, n/2.
// Setting ip[0] = 0 makes the next call build both tables for its n; a table
// built for another n is rebuilt the same way. A transform allocates nothing.
int rdftIntTableSize(int n);
int rdftTrigTableSize(int n);

void rdft(int n, int isgn, double* a, int* ip, double* w);
