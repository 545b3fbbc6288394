#pragma once
// Element-wise kernels over sample blocks: copy, sums, differences, extremes,
// mixes, products, absolute value, fills and square root. Argument 0 is the
// output o, arguments 1 to 4 the inputs a, b, c, d; `param` is p.
#include "Audio/Kernels/CNUVAKSchedule.h"

void NUVAK_copy(const CNUVAKSchedule& s);     // a[i]
void NUVAK_addc(const CNUVAKSchedule& s);     // a[i] + p
void NUVAK_addcid(const CNUVAKSchedule& s);   // o[i] + a[0]
void NUVAK_add2(const CNUVAKSchedule& s);     // a[i] + b[i]
void NUVAK_add2i(const CNUVAKSchedule& s);    // o[i] + a[i]
void NUVAK_add3(const CNUVAKSchedule& s);     // (a + b) + c
void NUVAK_add4(const CNUVAKSchedule& s);     // ((a + b) + c) + d
void NUVAK_sub2(const CNUVAKSchedule& s);     // a - b
void NUVAK_max2(const CNUVAKSchedule& s);     // a if a - b >= 0, else b
void NUVAK_max2i(const CNUVAKSchedule& s);    // a if a > o, else o
void NUVAK_max3(const CNUVAKSchedule& s);
void NUVAK_max4(const CNUVAKSchedule& s);
void NUVAK_min2(const CNUVAKSchedule& s);     // b if a - b >= 0, else a
void NUVAK_min3(const CNUVAKSchedule& s);
void NUVAK_min4(const CNUVAKSchedule& s);
void NUVAK_mix(const CNUVAKSchedule& s);      // b + (a - b) * p
void NUVAK_mix2(const CNUVAKSchedule& s);     // a * c[0] + b * c[1]
void NUVAK_mixb(const CNUVAKSchedule& s);     // b + (a - b) * c
void NUVAK_mixbc(const CNUVAKSchedule& s);    // (b + (a - b) * c) * p
void NUVAK_add2mul(const CNUVAKSchedule& s);  // (a + b) * p
void NUVAK_add3mul(const CNUVAKSchedule& s);  // ((a + b) + c) * p
void NUVAK_mulc(const CNUVAKSchedule& s);     // a * p
void NUVAK_mulci(const CNUVAKSchedule& s);    // o * p
void NUVAK_mul2(const CNUVAKSchedule& s);     // a * b
void NUVAK_mul2i(const CNUVAKSchedule& s);    // o * a
void NUVAK_mul2addi(const CNUVAKSchedule& s); // o + a * b
void NUVAK_abs(const CNUVAKSchedule& s);      // |a|
void NUVAK_sqrt(const CNUVAKSchedule& s);     // sqrt(a)
void NUVAK_fill0(const CNUVAKSchedule& s);    // +0.0
void NUVAK_fillc(const CNUVAKSchedule& s);    // p
void NUVAK_filld(const CNUVAKSchedule& s);    // a[0]
