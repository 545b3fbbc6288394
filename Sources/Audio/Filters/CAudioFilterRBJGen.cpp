/*
 * Builds one second-order section from a frequency, a gain and a bandwidth, Q or pole-radius
 * parameter. generate fills a CNUVAKBiquadRBJ with the centre angle's cosine and sine, A, alpha
 * and beta. It then calls the design function that FltGenFuncs holds for type, which writes the
 * coefficients and the section kind. With "is-heq" the section becomes a level-dependent biquad
 * carrying six more values.
 */
#include "Audio/Filters/CAudioFilterRBJGen.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cmath>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Filters/CAudioFilterRBJGen")

namespace {

constexpr double kTwoPi = 6.283185307179586;

// This is the shared denominator of the low-pass, high-pass, both band-pass, notch and all-pass
// designs; the peaking, shelf and pole-radius designs write their own.
void setDenominator(CNUVAKBiquadRBJ& d) {
    d.a0 = 1.0 + d.alpha;
    d.a1 = -2.0 * d.cs;
    d.a2 = 1.0 - d.alpha;
}

void fltgenLPF(CNUVAKBiquadRBJ& d) {
    d.kind = 1;
    // The numerator is (1 - cs)/2 times 1, 2, 1.
    d.b0 = (1.0 - d.cs) * 0.5;
    d.b1 = 1.0 - d.cs;
    d.b2 = (1.0 - d.cs) * 0.5;
    setDenominator(d);
}

void fltgenHPF(CNUVAKBiquadRBJ& d) {
    d.kind = 2;
    // These equal (1 + cs)/2 times 1, -2, 1, with the signs written inside.
    d.b0 = (-1.0 - d.cs) * -0.5;
    d.b1 = -1.0 - d.cs;
    d.b2 = (-1.0 - d.cs) * -0.5;
    setDenominator(d);
}

// Constant peak gain of 1.
void fltgenBPF(CNUVAKBiquadRBJ& d) {
    d.kind = 3;
    d.b0 = d.alpha;
    d.b1 = 0.0;
    d.b2 = -d.alpha;
    setDenominator(d);
}

// Constant skirt gain: the peak gain is Q.
void fltgenBPF2(CNUVAKBiquadRBJ& d) {
    d.kind = 3;
    d.b0 = d.sn * 0.5;
    d.b1 = 0.0;
    d.b2 = -(d.sn * 0.5);
    setDenominator(d);
}

void fltgenNotch(CNUVAKBiquadRBJ& d) {
    d.kind = 4;
    d.b0 = 1.0;
    d.b1 = -2.0 * d.cs;
    d.b2 = 1.0;
    setDenominator(d);
}

void fltgenAP(CNUVAKBiquadRBJ& d) {
    d.kind = 0;
    // The numerator is the denominator reversed, which keeps the magnitude at 1 at every
    // frequency.
    d.b0 = 1.0 - d.alpha;
    d.b1 = -2.0 * d.cs;
    d.b2 = 1.0 + d.alpha;
    setDenominator(d);
}

void fltgenPEQ(CNUVAKBiquadRBJ& d) {
    d.kind = 0;
    // Alpha is multiplied by A in the numerator and divided by A in the denominator, which gives A
    // squared, the linear gain parameter, at the centre frequency.
    d.b0 = d.A * d.alpha + 1.0;
    d.b1 = -2.0 * d.cs;
    d.b2 = 1.0 - d.A * d.alpha;
    d.a0 = d.alpha / d.A + 1.0;
    d.a1 = -2.0 * d.cs;
    d.a2 = 1.0 - d.alpha / d.A;
}

void fltgenLSH(CNUVAKBiquadRBJ& d) {
    const double A = d.A, cs = d.cs, beta = d.beta;
    d.kind = 0;
    d.b0 = A * ((A + beta + 1.0) + (1.0 - A) * cs);
    d.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
    d.b2 = A * ((A + 1.0 - beta) + (1.0 - A) * cs);
    d.a0 = (A + beta + 1.0) + (A - 1.0) * cs;
    d.a1 = -2.0 * ((A + 1.0) * cs + (A - 1.0));
    d.a2 = (A + 1.0 - beta) + (A - 1.0) * cs;
}

void fltgenHSH(CNUVAKBiquadRBJ& d) {
    const double A = d.A, cs = d.cs, beta = d.beta;
    d.kind = 0;
    d.b0 = A * ((A + beta + 1.0) + (A - 1.0) * cs);
    d.b1 = -2.0 * A * ((A + 1.0) * cs + (A - 1.0));
    d.b2 = A * ((A + 1.0 - beta) + (A - 1.0) * cs);
    d.a0 = (A + beta + 1.0) + (1.0 - A) * cs;
    d.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
    d.a2 = (A + 1.0 - beta) + (1.0 - A) * cs;
}

// (q^2 - 2 q cs z^-1 + z^-2) / (1 - 2 q cs z^-1 + q^2 z^-2): poles at radius q and
// angle w0. b2 is formed as written, which is 1 up to rounding.
void fltgenAP2(CNUVAKBiquadRBJ& d) {
    const double q = d.q, cs = d.cs, sn = d.sn;
    d.kind = 0;
    d.b0 = q * q;
    d.b1 = -2.0 * (q * q) * (cs / q);
    d.b2 = ((sn / q) * (sn / q) + (cs / q) * (cs / q)) * (q * q);
    d.a0 = 1.0;
    d.a1 = -2.0 * (q * cs);
    d.a2 = (sn * q) * (sn * q) + (q * cs) * (q * cs);
}

// The one-pole smoothing coefficient of a frequency F (Hz) at the sample rate fs.
double smoothingCoefficient(double frequency, double sampleRate) {
    // For example, 0 Hz gives 0, a quarter of the sample rate gives 0.732 and half of it gives
    // 0.828; the coefficient rises with the frequency.
    const double B = 2.0 - std::cos(kTwoPi * frequency / sampleRate);
    return std::sqrt(B * B - 1.0) + 1.0 - B;
}

} // namespace

// The array is indexed by type, so this order must match the type numbers in the header.
const CAudioFilterRBJGen::DesignFunction CAudioFilterRBJGen::FltGenFuncs[kTypeCount] = {
    &fltgenLPF, &fltgenHPF, &fltgenBPF, &fltgenBPF2, &fltgenNotch,
    &fltgenAP,  &fltgenPEQ, &fltgenLSH, &fltgenHSH,  &fltgenAP2,
};

CObject* CAudioFilterRBJGen::create(const CObjectHandlers* handlers) {
    CAudioFilterRBJGen* object = new CAudioFilterRBJGen;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioFilterRBJGen::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    // The unsigned cast rejects a missing (-1) or negative type together with 10 and up in one
    // comparison.
    type = getIntAttribute(CString("type"), -1);
    if (static_cast<uint32_t>(type) >= kTypeCount)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified.",
                   getStringAttribute(CString("type")));
    isQ = getBoolAttribute(CString("is-q"), false) ? 1 : 0;
    isType2 = getBoolAttribute(CString("is-type2"), false) ? 1 : 0;
    isInverted = getBoolAttribute(CString("is-inverted"), false) ? 1 : 0;
    isHEQ = getBoolAttribute(CString("is-heq"), false) ? 1 : 0;
    return 0;
}

void CAudioFilterRBJGen::generate(CAudioFilterStack& stack, double sampleRate, const double* params,
                                  int paramCount) const {
    stack.clear();
    // Frequency, gain and the third parameter are required. "is-heq" needs nine parameters because
    // params[8] is read below. A frequency above the Nyquist frequency makes no section.
    if (paramCount <= 2 || 2.0 * params[0] > sampleRate || (isHEQ && paramCount <= 8))
        return;
    if (static_cast<uint32_t>(type) >= kTypeCount)
        return; // not initialised

    CNUVAKBiquadRBJ d;
    // w0 is in radians per sample: 1000 Hz at 48000 Hz gives 0.1309, cs 0.99144 and sn 0.13053.
    const double w0 = kTwoPi * params[0] / sampleRate;
    d.cs = std::cos(w0);
    d.sn = std::sin(w0);
    // A is the square root of the linear gain, so a gain of 4 gives A 2 and rootA 1.4142.
    d.A = std::sqrt(params[1]);
    d.q = params[2];
    d.inverted = isInverted;
    const double rootA = std::sqrt(d.A);
    if (isQ) {
        // With Q, alpha is sn / 2Q and beta is 2 rootA alpha.
        d.alpha = d.sn / (d.q + d.q);
        d.beta = rootA * d.sn / d.q;
    } else {
        // Bandwidth in octaves; without "is-type2" corrected for the warping of
        // the bilinear transform.
        const double octaves = isType2 ? std::log(2.0) * 0.5 * d.q : std::log(2.0) * 0.5 * d.q * w0 / d.sn;
        const double h = std::sinh(octaves);
        // For 1 octave with "is-type2", sinh(0.34657) is 0.35355, so alpha is 0.35355 sn; beta is
        // again 2 rootA alpha.
        d.alpha = h * d.sn;
        d.beta = (rootA * d.sn + rootA * d.sn) * h;
    }

    // Type 9 reads only q, cs and sn, so there q is the pole radius and alpha and beta go unused.
    FltGenFuncs[type](d);
    // Polarity lives in b0 alone: the shaped kernels take their numerator's shape
    // for granted and their level from the section gain.
    if (d.inverted && (type == 0 || type == 1))
        d.b0 = -d.b0;

    // With "is-heq", kTypeLevelBiquad replaces whatever kind the design chose.
    CAudioFilterStackItem& item = appendBiquad(stack, isHEQ ? CAudioFilterStackItem::kTypeLevelBiquad : d.kind,
                                               d.b0, d.b1, d.b2, d.a0, d.a1, d.a2);
    if (isHEQ) {
        // params[3] to params[6] are appended to b, then the two smoothing frequencies converted
        // to coefficients.
        for (int i = 3; i <= 6; ++i)
            item.b.add(params[i]);
        item.b.add(smoothingCoefficient(params[7], sampleRate));
        item.b.add(smoothingCoefficient(params[8], sampleRate));
    }
}

} // namespace kor
