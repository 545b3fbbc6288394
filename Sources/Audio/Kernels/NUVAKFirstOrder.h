#pragma once
// First-order section kernels: one-pole low-pass and high-pass cascades of one
// to four identical stages (section types 5 to 12) and the chain of six
// first-order all-pass stages (section type 23).
#include "Audio/Kernels/CNUVAKSchedule.h"

// State record of section types 5 to 12 (40 bytes): the one-pole coefficient
// and the memories of up to four stages.
struct CNUVAK_fltlphp1 {
    double c;
    double s[4];
};
static_assert(sizeof(CNUVAK_fltlphp1) == 40);

// State record of section type 23 (144 bytes): previous input and output of
// each stage, then the six coefficients.
struct CNUVAK_fltapf1_6 {
    double x[6];
    double y[6];
    double c[6];
};
static_assert(sizeof(CNUVAK_fltapf1_6) == 144);

constexpr int kNUVAKFirstOrderCoefficients = 1;
constexpr int kNUVAKAllPassChainCoefficients = 6;

void NUVAK_fltlphp1i(const CNUVAKSchedule& s);
void NUVAK_fltlphp1u(const CNUVAKSchedule& s);
void NUVAK_fltlp1a(const CNUVAKSchedule& s);
void NUVAK_fltlp1ag(const CNUVAKSchedule& s);
void NUVAK_fltlp1b(const CNUVAKSchedule& s);
void NUVAK_fltlp1bg(const CNUVAKSchedule& s);
void NUVAK_fltlp1c(const CNUVAKSchedule& s);
void NUVAK_fltlp1cg(const CNUVAKSchedule& s);
void NUVAK_fltlp1d(const CNUVAKSchedule& s);
void NUVAK_fltlp1dg(const CNUVAKSchedule& s);
void NUVAK_flthp1a(const CNUVAKSchedule& s);
void NUVAK_flthp1ag(const CNUVAKSchedule& s);
void NUVAK_flthp1b(const CNUVAKSchedule& s);
void NUVAK_flthp1bg(const CNUVAKSchedule& s);
void NUVAK_flthp1c(const CNUVAKSchedule& s);
void NUVAK_flthp1cg(const CNUVAKSchedule& s);
void NUVAK_flthp1d(const CNUVAKSchedule& s);
void NUVAK_flthp1dg(const CNUVAKSchedule& s);

// The cascades' two-channel forms: two channels side by side, each exactly as
// the kernel computes it alone.
void NUVAKPair_fltlp1a(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltlp1ag(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltlp1b(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltlp1bg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltlp1c(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltlp1cg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltlp1d(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_fltlp1dg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_flthp1a(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_flthp1ag(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_flthp1b(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_flthp1bg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_flthp1c(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_flthp1cg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_flthp1d(const CNUVAKSchedule& a, const CNUVAKSchedule& b);
void NUVAKPair_flthp1dg(const CNUVAKSchedule& a, const CNUVAKSchedule& b);

void NUVAK_fltapf1_6i(const CNUVAKSchedule& s);
void NUVAK_fltapf1_6u(const CNUVAKSchedule& s);
void NUVAK_fltapf1_6(const CNUVAKSchedule& s);
void NUVAK_fltapf1_6g(const CNUVAKSchedule& s);
