/*
 * Designs one second-order peaking or band-pass section from three parameters and appends it to
 * the stack. generate checks the parameters and the type that init read. It turns the frequency
 * and octave bandwidth into cycles per sample and band-edge factors. One of the three cook methods
 * of CNUVAKBiquadMagnus then fills an unnormalised biquad, which is appended only when all six
 * coefficients are finite. Each generate call first clears the stack, so every early return leaves
 * it empty.
 */
#include "Audio/Filters/CAudioFilterMagnusGen.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cmath>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Filters/CAudioFilterMagnusGen")

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPiSquared = 9.869604401089358;
constexpr double kTwoPiSquared = 19.739208802178716;
constexpr double kPiFourth = 97.40909103400243;
// The band-pass designs: unity at the centre, -3 dB at the band edges, nothing
// far away.
constexpr double kBandEdgeGain = 0.7071067811865476;

double square(double x) { return x * x; }

} // namespace

void CNUVAKBiquadMagnus::cookPeakingOrfanidis(double G0, double G, double GB, double f0, double df) {
    const double w0 = kTwoPi * f0;
    const double dw = kTwoPi * df;
    const double G2 = G * G, GB2 = GB * GB, G02 = G0 * G0;
    // The gain at the Nyquist frequency that the analog prototype has there.
    const double warp = square(w0 * w0 - kPiSquared);
    const double edge = dw * dw * kPiSquared * std::fabs(GB2 - G02);
    // G1 squared is a weighted mean of G squared (weight edge) and G0 squared (weight |G2 - GB2|
    // times warp). Neither weight is ever negative, so G1 lies between G0 and G. If both weights
    // are zero, for example with df 0 and GB equal to G, the quotient is 0/0, and the NaN reaches
    // generate's finiteness check.
    const double G1 = std::sqrt((edge * G2 + std::fabs(G2 - GB2) * warp * G02) / (edge + std::fabs(G2 - GB2) * warp));
    const double G12 = G1 * G1;
    // W2 is the squared tangent of half the centre angle, scaled by the ratio of the gain
    // differences at the centre and at the Nyquist frequency.
    const double W2 = square(std::tan(w0 / 2.0)) * std::sqrt(std::fabs(G2 - G12) / std::fabs(G2 - G02));
    const double DW = (1.0 + W2 * std::sqrt(std::fabs(GB2 - G02) / std::fabs(GB2 - G12))) * std::tan(dw / 2.0);
    const double C = std::fabs(GB2 - G12) * DW * DW -
                     2.0 * W2 * (std::fabs(GB2 - G0 * G1) - std::sqrt(std::fabs(GB2 - G12) * std::fabs(GB2 - G02)));
    const double D = 2.0 * W2 * (std::fabs(G2 - G0 * G1) - std::sqrt(std::fabs(G2 - G12) * std::fabs(G2 - G02)));
    const double A = std::sqrt((C + D) / std::fabs(G2 - GB2));
    const double B = std::sqrt((C * G2 + D * GB2) / std::fabs(G2 - GB2));
    // The coefficients stay unnormalised (a0 is 1 + A + W2, not 1); kind 0 runs them on the
    // general biquad section.
    b0 = G0 * W2 + G1 + B;
    b1 = -2.0 * (G1 - G0 * W2);
    b2 = G0 * W2 + G1 - B;
    a0 = A + 1.0 + W2;
    a1 = -2.0 * (1.0 - W2);
    a2 = (W2 - A) + 1.0;
    kind = 0;
}

void CNUVAKBiquadMagnus::cookPeakingMagnusA(double G0, double fb, double GB, double f0, double G) {
    // The limits just below the Nyquist frequency, as single-precision constants.
    const double centreLimit = static_cast<double>(0.49f);
    const double edgeLimit = static_cast<double>(0.48f);
    // Centre and edge are clamped before use, so a centre of 0.495 cycles per sample is designed
    // at 0.49.
    const double w0 = kTwoPi * (f0 >= centreLimit ? centreLimit : f0);
    const double wb = kTwoPi * (fb >= edgeLimit ? edgeLimit : fb);
    const double G2 = G * G, GB2 = GB * GB, G02 = G0 * G0;
    const double w02 = w0 * w0, wb2 = wb * wb;
    const double J = kTwoPiSquared * wb2 * w02 * (G2 - G02);
    const double K = (GB2 - G2) * (w02 * w02 + kPiFourth) * wb2;
    const double L = (G02 - GB2) * (wb2 * wb2 + w02 * w02) * kPiSquared;
    // J, K and L weight GB2, G02 and G2 into G1 squared. Any NaN that follows, such as from a
    // negative G12 under sqrt, is left for generate's finiteness check.
    const double G12 = (J * GB2 + K * G02 + L * G2) / (J + K + L);
    const double G1 = std::sqrt(G12);
    const double T = square(std::tan(w0 / 2.0));
    const double U = square(std::tan(w02 * 0.15915494309189535));
    const double V = 1.0 / ((G2 - G02) * U);
    const double E = std::fabs(V * U) * std::sqrt((G2 - G12) * (G2 - G02));
    const double W2 = E * T;
    const double A2 = (2.0 * (E - 1.0) - V * T * (G02 - G12)) * T;
    const double A = std::sqrt(A2);
    const double B = std::sqrt(A2 * G12 + W2 * (2.0 * G1 * (G0 - G1) - V * (G2 - G02) * W2 * (G02 - G12)));
    // The numerator and denominator follow the same pattern as the Orfanidis design, with the
    // signs of b1 and a1 folded inside.
    b0 = (W2 * G0 + G1) + B;
    b1 = 2.0 * (W2 * G0 - G1);
    b2 = (W2 * G0 + G1) - B;
    a0 = (A + 1.0) + W2;
    a1 = 2.0 * (W2 - 1.0);
    a2 = (1.0 - A) + W2;
    kind = 0;
}

void CNUVAKBiquadMagnus::cookPeakingMagnusB(double G0, double G, double GB, double c, double e) {
    // c and e are held to at most 99 % and 98 % of the Nyquist frequency.
    if (c > 0.99)
        c = 0.99;
    if (e > 0.98)
        e = 0.98;
    // A centre at a quarter of the sample rate makes the design singular: move it
    // down by 1 %.
    if (std::fabs(c - 0.5) < 0.01) {
        // A centre of 0.5 becomes 0.495, and e is scaled by the same factor, so the edge keeps its
        // ratio to the centre.
        c = c * 0.99;
        e = e * 0.99;
    }
    const double G2 = G * G, GB2 = GB * GB, G02 = G0 * G0;
    const double c2 = c * c, e2 = e * e;
    const double c4 = c2 * c2, e4 = e2 * e2;
    const double K = (c4 + 1.0) * (G2 - GB2) * e2;
    const double L = (4.0 * c4 + 0.25) * (G2 - GB2) * e2;
    const double M = 2.0 * c2 * e2 * (G02 - G2);
    const double N = (GB2 - G02) * (e4 + c4);
    // X and Y are two weighted means of the three squared gains. They share M and N and differ
    // only in K versus L; X gives G1.
    const double X = (M * GB2 + N * G2 + K * G02) / (M + N + K);
    const double Y = (M * GB2 + N * G2 + L * G02) / (M + N + L);
    const double G1 = std::sqrt(X);
    const double T = square(std::tan(c * 1.5707963267948966));
    const double R = std::sqrt((G02 - G2) / (X - G2));
    const double D = (Y - G2) * (X - G2);
    const double P = 2.0 * T * (X - G2) * (G2 - G02);
    const double Q = 2.0 * T * (X - G2) * R * (Y - G2);
    const double S = T * T * (X - G2) * (G02 - Y) + (X - Y) * (G02 - G2);
    const double A = std::sqrt((Q + P + S) / D);
    const double B = std::sqrt((Q * G1 * G0 + P * Y + S * G2) / D);
    // R, T and A give coefficients of the same shape as the other designs, with R in place of 1.
    b0 = R * G1 + G0 * T + B;
    b1 = 2.0 * (G0 * T - R * G1);
    b2 = R * G1 + G0 * T - B;
    a0 = R + T + A;
    a1 = 2.0 * (T - R);
    a2 = R + T - A;
    kind = 0;
}

// Binds the handlers to a fresh generator; type stays -1 until init reads it.
CObject* CAudioFilterMagnusGen::create(const CObjectHandlers* handlers) {
    CAudioFilterMagnusGen* object = new CAudioFilterMagnusGen;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioFilterMagnusGen::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    // A missing "type" yields -1. The unsigned cast turns it, and every other negative, into a
    // huge value, so one comparison rejects those together with 6 and up.
    type = getIntAttribute(CString("type"), -1);
    if (static_cast<uint32_t>(type) >= kTypeCount)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterMagnusGen_init_InvalidType Invalid filter type '%1' specified.",
                   getStringAttribute(CString("type")));
    return 0;
}

void CAudioFilterMagnusGen::generate(CAudioFilterStack& stack, double sampleRate, const double* params,
                                     int paramCount) const {
    stack.clear();
    // At least three parameters are needed, and a frequency above half the sample rate yields no
    // section.
    if (paramCount <= 2 || 2.0 * params[0] > sampleRate)
        return;
    if (static_cast<uint32_t>(type) >= kTypeCount)
        return; // not initialised

    // For example, 1000 Hz at 48000 Hz gives w 0.020833 cycles per sample. A bandwidth of 1 octave
    // gives up 1.4142 and down 0.7071, so the lower band edge w * down is 0.01473.
    const double w = params[0] / sampleRate;
    double g = params[1];
    const double up = std::pow(2.0, params[2] * 0.5);
    const double down = std::pow(0.5, params[2] * 0.5);
    // The peaking designs divide by G - G0: at 0 dB they design a barely visible dip.
    if (type <= 2 && std::fabs(g - 1.0) < 0.001)
        g = 0.999;

    CNUVAKBiquadMagnus d;
    switch (type) {
    case 0:
        // Magnus A takes the lower band edge, and sqrt(g), half the gain in dB, as the band-edge
        // gain.
        d.cookPeakingMagnusA(1.0, w * down, std::sqrt(g), w, g);
        break;
    case 1: {
        const double GB = std::sqrt(g);
        // Magnus B works relative to half the sample rate, hence the doubling; in the example
        // above c is 0.041667 and e is 0.029463.
        d.cookPeakingMagnusB(1.0, g, GB, 2.0 * w, 2.0 * w * down);
        break;
    }
    case 2:
        // Orfanidis takes a bandwidth, w * (up - down). For 1 octave this is w * 0.7071, 0.01473
        // in the example.
        d.cookPeakingOrfanidis(1.0, g, std::sqrt(g), w, w * (up - down));
        break;
    case 3:
        // With G0 0 and G 1 the peaking design becomes a band-pass with unity peak; scaling only
        // the numerator sets the peak to g.
        d.cookPeakingMagnusA(0.0, w * down, kBandEdgeGain, w, 1.0);
        d.b0 *= g;
        d.b1 *= g;
        d.b2 *= g;
        break;
    case 4:
        d.cookPeakingMagnusB(0.0, 1.0, kBandEdgeGain, 2.0 * w, 2.0 * w * down);
        break;
    default: {
        // Centre and upper edge are limited to 0.5 cycles per sample before the bandwidth is taken
        // as the upper edge minus the lower.
        const double centre = w < 0.5 ? w : 0.5;
        const double upper = centre * up < 0.5 ? centre * up : 0.5;
        d.cookPeakingOrfanidis(0.0, 1.0, kBandEdgeGain, centre, upper - centre * down);
        break;
    }
    }
    // The Orfanidis design divides by GB^2 - G1^2, which is 0 when the upper band
    // edge falls exactly on the Nyquist frequency. A section of such coefficients
    // would fill the filter's memory with NaN for good; no section leaves the
    // signal as it is instead.
    const double values[6] = {d.b0, d.b1, d.b2, d.a0, d.a1, d.a2};
    for (double v : values)
        if (!std::isfinite(v))
            return;
    appendBiquad(stack, d.kind, d.b0, d.b1, d.b2, d.a0, d.a1, d.a2);
}

} // namespace kor
