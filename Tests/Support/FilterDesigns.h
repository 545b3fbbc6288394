#pragma once
// Reference filter designs, computed here from their textbook formulas and
// evaluated directly as transfer functions, to hold the generators' sections
// against (Support/SectionResponse.h evaluates those). Also the product's table
// of generators: what each one named in the shared description is meant to
// design, with its own copy of every design constant.
#include "Support/SectionResponse.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kortest {

// b0 + b1 z^-1 + b2 z^-2 over a0 + a1 z^-1 + a2 z^-2.
struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    Complex at(double w) const {
        const Complex z1 = std::polar(1.0, -w);
        const Complex z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
    }
};

// --- Bilinear second-order designs of the audio equaliser cookbook ---

enum class Bandwidth { Octaves, OctavesUnwarped, Q };

// type: 0 low-pass, 1 high-pass, 2 band-pass (0 dB peak), 3 band-pass (peak gain Q),
// 4 notch, 5 all-pass, 6 peaking, 7 low shelf, 8 high shelf, 9 all-pass with its
// poles at radius `third` and the angle of the frequency. gain: linear amplitude.
inline Biquad cookbook(int type, double frequency, double gain, double third, double rate, Bandwidth mode) {
    const double w0 = 2.0 * M_PI * frequency / rate;
    const double cosw = std::cos(w0), sinw = std::sin(w0);
    const double A = std::sqrt(gain); // 10^(dB/40)
    double alpha = 0.0;
    switch (mode) {
    case Bandwidth::Q: alpha = sinw / (2.0 * third); break;
    case Bandwidth::Octaves: alpha = sinw * std::sinh(std::log(2.0) / 2.0 * third * w0 / sinw); break;
    case Bandwidth::OctavesUnwarped: alpha = sinw * std::sinh(std::log(2.0) / 2.0 * third); break;
    }
    const double sqrtA2alpha = 2.0 * std::sqrt(A) * alpha;
    Biquad f;
    f.a0 = 1.0 + alpha;
    f.a1 = -2.0 * cosw;
    f.a2 = 1.0 - alpha;
    switch (type) {
    case 0: f.b0 = (1.0 - cosw) / 2.0; f.b1 = 1.0 - cosw; f.b2 = (1.0 - cosw) / 2.0; break;
    case 1: f.b0 = (1.0 + cosw) / 2.0; f.b1 = -(1.0 + cosw); f.b2 = (1.0 + cosw) / 2.0; break;
    case 2: f.b0 = alpha; f.b1 = 0.0; f.b2 = -alpha; break;
    case 3: f.b0 = sinw / 2.0; f.b1 = 0.0; f.b2 = -sinw / 2.0; break;
    case 4: f.b0 = 1.0; f.b1 = -2.0 * cosw; f.b2 = 1.0; break;
    case 5: f.b0 = 1.0 - alpha; f.b1 = -2.0 * cosw; f.b2 = 1.0 + alpha; break;
    case 6:
        f.b0 = 1.0 + alpha * A; f.b1 = -2.0 * cosw; f.b2 = 1.0 - alpha * A;
        f.a0 = 1.0 + alpha / A; f.a1 = -2.0 * cosw; f.a2 = 1.0 - alpha / A;
        break;
    case 7:
        f.b0 = A * ((A + 1.0) - (A - 1.0) * cosw + sqrtA2alpha);
        f.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosw);
        f.b2 = A * ((A + 1.0) - (A - 1.0) * cosw - sqrtA2alpha);
        f.a0 = (A + 1.0) + (A - 1.0) * cosw + sqrtA2alpha;
        f.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosw);
        f.a2 = (A + 1.0) + (A - 1.0) * cosw - sqrtA2alpha;
        break;
    case 8:
        f.b0 = A * ((A + 1.0) + (A - 1.0) * cosw + sqrtA2alpha);
        f.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosw);
        f.b2 = A * ((A + 1.0) + (A - 1.0) * cosw - sqrtA2alpha);
        f.a0 = (A + 1.0) - (A - 1.0) * cosw + sqrtA2alpha;
        f.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosw);
        f.a2 = (A + 1.0) - (A - 1.0) * cosw - sqrtA2alpha;
        break;
    default: { // 9
        const double r = third;
        f.b0 = r * r; f.b1 = -2.0 * r * cosw; f.b2 = 1.0;
        f.a0 = 1.0; f.a1 = -2.0 * r * cosw; f.a2 = r * r;
        break;
    }
    }
    return f;
}

// --- Peaking and band-pass designs with the analog gain at the Nyquist frequency ---

// Orfanidis's design with prescribed Nyquist gain: reference gain G0, centre gain
// G, band-edge gain GB, centre w0 and width dw in radians per sample.
inline Biquad orfanidis(double G0, double G, double GB, double w0, double dw) {
    const double pi = M_PI;
    const double F = std::fabs(G * G - GB * GB), G00 = std::fabs(G * G - G0 * G0), F00 = std::fabs(GB * GB - G0 * G0);
    const double num = G0 * G0 * (w0 * w0 - pi * pi) * (w0 * w0 - pi * pi) + G * G * F00 * pi * pi * dw * dw / F;
    const double den = (w0 * w0 - pi * pi) * (w0 * w0 - pi * pi) + F00 * pi * pi * dw * dw / F;
    const double G1 = std::sqrt(num / den);
    const double G11 = std::fabs(G * G - G1 * G1), F11 = std::fabs(GB * GB - G1 * G1);
    const double G01 = std::fabs(G * G - G0 * G1), F01 = std::fabs(GB * GB - G0 * G1);
    const double W2 = std::sqrt(G11 / G00) * std::tan(w0 / 2.0) * std::tan(w0 / 2.0);
    const double Dw = (1.0 + std::sqrt(F00 / F11) * W2) * std::tan(dw / 2.0);
    const double C = F11 * Dw * Dw - 2.0 * W2 * (F01 - std::sqrt(F00 * F11));
    const double D = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
    const double A = std::sqrt((C + D) / F);
    const double B = std::sqrt((G * G * C + GB * GB * D) / F);
    Biquad f;
    f.b0 = G1 + G0 * W2 + B; f.b1 = -2.0 * (G1 - G0 * W2); f.b2 = G1 - B + G0 * W2;
    f.a0 = 1.0 + W2 + A; f.a1 = -2.0 * (1.0 - W2); f.a2 = 1.0 + W2 - A;
    return f;
}

// Magnus A: centre f0 and lower band edge fb in cycles per sample.
inline Biquad magnusA(double G0, double fb, double GB, double f0, double G) {
    const double pi = M_PI;
    const double w0 = 2.0 * pi * std::min(f0, static_cast<double>(0.49f));
    const double wb = 2.0 * pi * std::min(fb, static_cast<double>(0.48f));
    const double g = G * G, gb = GB * GB, g0 = G0 * G0;
    const double J = 2.0 * pi * pi * wb * wb * w0 * w0 * (g - g0);
    const double K = (gb - g) * (std::pow(w0, 4) + std::pow(pi, 4)) * wb * wb;
    const double L = (g0 - gb) * (std::pow(wb, 4) + std::pow(w0, 4)) * pi * pi;
    const double g1 = (J * gb + K * g0 + L * g) / (J + K + L);
    const double G1 = std::sqrt(g1);
    const double T = std::pow(std::tan(w0 / 2.0), 2);
    const double U = std::pow(std::tan(w0 * w0 / (2.0 * pi)), 2);
    const double V = 1.0 / ((g - g0) * U);
    const double E = std::fabs(V * U) * std::sqrt((g - g1) * (g - g0));
    const double W2 = E * T;
    const double A2 = (2.0 * (E - 1.0) - V * T * (g0 - g1)) * T;
    const double B = std::sqrt(A2 * g1 + W2 * (2.0 * G1 * (G0 - G1) - V * (g - g0) * W2 * (g0 - g1)));
    const double A = std::sqrt(A2);
    Biquad f;
    f.b0 = W2 * G0 + G1 + B; f.b1 = 2.0 * (W2 * G0 - G1); f.b2 = W2 * G0 + G1 - B;
    f.a0 = A + 1.0 + W2; f.a1 = 2.0 * (W2 - 1.0); f.a2 = 1.0 - A + W2;
    return f;
}

// Magnus B: centre c and lower band edge e relative to half the sample rate.
inline Biquad magnusB(double G0, double G, double GB, double c, double e) {
    c = std::min(c, 0.99);
    e = std::min(e, 0.98);
    if (std::fabs(c - 0.5) < 0.01) {
        c *= 0.99;
        e *= 0.99;
    }
    const double g = G * G, gb = GB * GB, g0 = G0 * G0;
    const double K = (std::pow(c, 4) + 1.0) * (g - gb) * e * e;
    const double L = (4.0 * std::pow(c, 4) + 0.25) * (g - gb) * e * e;
    const double M = 2.0 * c * c * e * e * (g0 - g);
    const double N = (gb - g0) * (std::pow(e, 4) + std::pow(c, 4));
    const double X = (M * gb + N * g + K * g0) / (M + N + K);
    const double Y = (M * gb + N * g + L * g0) / (M + N + L);
    const double T = std::pow(std::tan(c * M_PI / 2.0), 2);
    const double R = std::sqrt((g0 - g) / (X - g));
    const double D = (Y - g) * (X - g);
    const double P = 2.0 * T * (X - g) * (g - g0);
    const double Q = 2.0 * T * (X - g) * R * (Y - g);
    const double S = T * T * (X - g) * (g0 - Y) + (X - Y) * (g0 - g);
    const double A = std::sqrt((Q + P + S) / D);
    const double B = std::sqrt((Q * std::sqrt(X) * G0 + P * Y + S * g) / D);
    Biquad f;
    f.b0 = R * std::sqrt(X) + G0 * T + B; f.b1 = 2.0 * (G0 * T - R * std::sqrt(X)); f.b2 = R * std::sqrt(X) + G0 * T - B;
    f.a0 = R + T + A; f.a1 = 2.0 * (T - R); f.a2 = R + T - A;
    return f;
}

// The six designs by type (0 to 2 peaking, 3 to 5 band-pass), from the filter's
// frequency (Hz), linear gain and bandwidth (octaves).
inline Biquad magnusDesign(int type, double frequency, double gain, double octaves, double rate) {
    const double w = frequency / rate;
    const double up = std::pow(2.0, octaves / 2.0), down = std::pow(2.0, -octaves / 2.0);
    if (type <= 2 && std::fabs(gain - 1.0) < 0.001)
        gain = 0.999;
    const double edge = std::sqrt(0.5);
    Biquad f;
    switch (type) {
    case 0: return magnusA(1.0, w * down, std::sqrt(gain), w, gain);
    case 1: return magnusB(1.0, gain, std::sqrt(gain), 2.0 * w, 2.0 * w * down);
    case 2: return orfanidis(1.0, gain, std::sqrt(gain), 2.0 * M_PI * w, 2.0 * M_PI * w * (up - down));
    case 3:
        f = magnusA(0.0, w * down, edge, w, 1.0);
        f.b0 *= gain; f.b1 *= gain; f.b2 *= gain;
        return f;
    case 4: return magnusB(0.0, 1.0, edge, 2.0 * w, 2.0 * w * down);
    default: {
        const double centre = std::min(w, 0.5);
        return orfanidis(0.0, 1.0, edge, 2.0 * M_PI * centre,
                         2.0 * M_PI * (std::min(centre * up, 0.5) - centre * down));
    }
    }
}

// --- One-pole cascades ---

// The factor by which each of `stages` identical one-pole stages is moved so that
// the cascade is -3 dB at the given frequency (up for low-pass, down for high-pass).
inline double stageFactor(int stages) {
    static const double factors[4] = {1.0, 1.55380476, 1.96150828, 2.299022269};
    return factors[stages - 1];
}

// The cascade of `stages` stages y += c (x - y), low-pass or (input minus that)
// high-pass, with c the coefficient that puts the stage's -3 dB point at its own
// frequency.
inline Complex onePoleCascade(bool lowPass, int stages, double frequency, double rate, double w) {
    const double stageFrequency = lowPass ? frequency * stageFactor(stages) : frequency / stageFactor(stages);
    const double y = 2.0 - std::cos(2.0 * M_PI * stageFrequency / rate);
    const double c = 1.0 - (y - std::sqrt(y * y - 1.0)); // the pole 1 - c inside the unit circle
    const Complex z1 = std::polar(1.0, -w);
    const Complex lp = c / (1.0 - (1.0 - c) * z1);
    return std::pow(lowPass ? lp : 1.0 - lp, stages);
}

// --- Half-band filters ---

inline std::vector<double> numbers(const char* list) {
    std::vector<double> values;
    for (const char* p = list; *p;) {
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        p = *end == ',' ? end + 1 : end;
    }
    return values;
}

// gain (A1(z^2) + z^-1 A2(z^2)), each branch a cascade of (a + z^-2)/(1 + a z^-2).
inline Complex halfBand(const std::vector<double>& a, const std::vector<double>& b, double gain, double w) {
    const Complex z1 = std::polar(1.0, -w);
    const Complex z2 = z1 * z1;
    Complex first = 1.0, second = 1.0;
    for (double x : a)
        first *= (x + z2) / (1.0 + x * z2);
    for (double x : b)
        second *= (x + z2) / (1.0 + x * z2);
    return gain * (first + z1 * second);
}

// --- The product's generators ---

struct HalfBandDesign {
    int attenuation;   // dB, as the name says
    double stopStart;  // fraction of the rate from which it holds
    const char* a;
    const char* b;
};

inline const std::map<std::string, HalfBandDesign>& productHalfBands() {
    static const std::map<std::string, HalfBandDesign> designs = {
        {"hbf212t20", {212, 0.275,
                       "0.009671236272564429,0.082947356972484801,0.210366155920985650,0.364041004654972740,"
                       "0.519643573857522910,0.663202022419399520,0.791622976783688200,0.910330668655478850",
                       "0.037984028660154184,0.141586217109648530,0.285641118181376830,0.442747446534294100,"
                       "0.593353291960788230,0.729134762155008610,0.851584164747336450,0.969559720402660590"}},
        {"hbf186t20", {186, 0.275,
                       "0.012500522167405909,0.105747433722917600,0.261796878516555860,0.440053513749852690,"
                       "0.610578536468152080,0.761838034206636870,0.898198515064526860",
                       "0.048836243587834394,0.178515367048370090,0.350431758889910900,0.527433427130388320,"
                       "0.688657059416373780,0.831119517689171810,0.965418189413303370"}},
        {"hbf159t20", {159, 0.275,
                       "0.016774666777235565,0.139021488197177990,0.332501111739473050,0.537661053144879890,"
                       "0.721418402421580060,0.882185840207816210",
                       "0.065013192744459603,0.230941299908409170,0.436494234842035420,0.632960955139934890,"
                       "0.803780867911122350,0.959968740480067970"}},
        {"hbf133t20", {133, 0.275,
                       "0.023668314198834743,0.189894762271801710,0.431573180621185550,0.663202022419399520,"
                       "0.860015542499582230",
                       "0.090565559049933811,0.307857572374903960,0.551678240250793480,0.765214686377980620,"
                       "0.952472837866753300"}},
        {"hbf106t20", {106, 0.275,
                       "0.035832788431062100,0.272040143396457710,0.572057197235700250,0.827124761997323770",
                       "0.134090141943066930,0.424324871271868350,0.706292142138639220,0.941503094173755220"}},
        {"hbf80t20", {80, 0.275, "0.060297390957124358,0.412590720361056260,0.772715653742923840",
                      "0.215971444560929480,0.604358626465836160,0.923886138653290720"}},
        {"hbf53t20", {53, 0.275, "0.120732117516754470,0.663202022419399520",
                      "0.390362187234500670,0.890786832653498230"}},
        {"hbf225t4", {225, 0.375,
                      "0.011895121747543543,0.107298815124090190,0.302691477841015800,0.624310405189227980",
                      "0.047600688803108131,0.191701916664550910,0.444308384398486580,0.856804935666758530"}},
        {"hbf171t4", {171, 0.375, "0.020342469726993929,0.184299628014595620,0.535754127708285230",
                      "0.081470965110413199,0.332445500134007090,0.816782360082087490"}},
        {"hbf116t4", {116, 0.375, "0.042454709865267684,0.393319893190328010",
                      "0.170739850497499070,0.745713588720222980"}},
        {"hbf62t4", {62, 0.375, "0.138024994073021350", "0.584683257487323190"}},
    };
    return designs;
}

// One product generator: what it designs from the filter parameters (frequency,
// linear gain, bandwidth) and the section types it yields.
struct ProductDesign {
    enum Kind { Bypass, RBJ, Magnus, OnePole, HalfBand, Serial } kind = Bypass;
    int type = 0;                 // RBJ and Magnus design type; one-pole stages (low-pass > 0, high-pass < 0)
    bool isQ = false;             // RBJ: third parameter is a Q
    bool inverted = false;        // RBJ
    std::vector<std::pair<std::string, std::vector<double>>> entries; // Serial: generator, factors
};

inline const std::map<std::string, ProductDesign>& productDesigns() {
    static const std::map<std::string, ProductDesign> designs = [] {
        std::map<std::string, ProductDesign> d;
        auto rbj = [&](const char* name, int type, bool isQ, bool inverted) {
            ProductDesign p;
            p.kind = ProductDesign::RBJ;
            p.type = type;
            p.isQ = isQ;
            p.inverted = inverted;
            d[name] = p;
        };
        auto pole = [&](const char* name, int stages) {
            ProductDesign p;
            p.kind = ProductDesign::OnePole;
            p.type = stages;
            d[name] = p;
        };
        auto serial = [&](const char* name, std::vector<std::pair<std::string, std::vector<double>>> entries) {
            ProductDesign p;
            p.kind = ProductDesign::Serial;
            p.entries = std::move(entries);
            d[name] = p;
        };
        d["bypass"] = ProductDesign();
        rbj("lp2_rbj", 0, false, false);
        rbj("hp2_rbj", 1, false, false);
        rbj("ls_rbj", 7, false, false);
        rbj("hs_rbj", 8, false, false);
        rbj("lp2_rbj_q", 0, true, false);
        rbj("hp2_rbj_q", 1, true, false);
        rbj("hp2_rbj_qi", 1, true, true);
        ProductDesign magnus;
        magnus.kind = ProductDesign::Magnus;
        magnus.type = 1;
        d["peak_magnusB"] = magnus;
        pole("lp1", 1), pole("lp1b", 2), pole("lp1c", 3), pole("lp1d", 4);
        pole("hp1", -1), pole("hp1b", -2), pole("hp1c", -3), pole("hp1d", -4);
        for (const auto& [name, design] : productHalfBands()) {
            ProductDesign p;
            p.kind = ProductDesign::HalfBand;
            d[name] = p;
        }
        serial("hp2_bessel", {{"hp2_rbj_q", {0.78740157, 1.0, 0.82025173}}});
        serial("hp3_bessel", {{"hp1", {0.7575758, 1.0}}, {"hp2_rbj_q", {0.689655, 1.0, 0.975816716}}});
        serial("hp4_bessel", {{"hp2_rbj_q", {0.625, 1.0, 1.14552397}}, {"hp2_rbj_q", {0.69930, 1.0, 0.7353981}}});
        serial("hp5_bessel", {{"hp1", {0.666667, 1.0}},
                              {"hp2_rbj_q", {0.5681818, 1.0, 1.30108895}},
                              {"hp2_rbj_q", {0.641025641, 1.0, 0.7919672}}});
        serial("hp6_bessel", {{"hp2_rbj_q", {0.5263158, 1.0, 1.442511667}},
                              {"hp2_rbj_q", {0.591715976, 1.0, 0.8626785}},
                              {"hp2_rbj_q", {0.625, 1.0, 0.7212558}}});
        serial("hp2_bworth", {{"hp2_rbj_q", {1.0, 1.0, 1.0}}});
        serial("hp3_bworth", {{"hp1", {1.0, 1.0}}, {"hp2_rbj_q", {1.0, 1.0, 1.4142271}}});
        serial("hp4_bworth", {{"hp2_rbj_q", {1.0, 1.0, 0.7636826}}, {"hp2_rbj_q", {1.0, 1.0, 1.8526375}}});
        serial("hp5_bworth", {{"hp1", {1.0, 1.0}},
                              {"hp2_rbj_q", {1.0, 1.0, 0.8768208}},
                              {"hp2_rbj_q", {1.0, 1.0, 2.29104794}}});
        serial("hp6_bworth", {{"hp2_rbj_q", {1.0, 1.0, 0.7353981}},
                              {"hp2_rbj_q", {1.0, 1.0, 1.0}},
                              {"hp2_rbj_q", {1.0, 1.0, 2.729458351}}});
        serial("lp4_lr", {{"lp2_rbj_q", {}}, {"lp2_rbj_q", {}}});
        serial("hp4_lr", {{"hp2_rbj_q", {}}, {"hp2_rbj_q", {}}});
        return d;
    }();
    return designs;
}

// The response of a product generator's design at w radians per sample, for the
// filter parameters p (frequency, linear gain, bandwidth; as many as given).
inline Complex productDesignResponse(const std::string& name, double rate, const std::vector<double>& p, double w) {
    const ProductDesign& d = productDesigns().at(name);
    switch (d.kind) {
    case ProductDesign::Bypass:
        return 1.0;
    case ProductDesign::RBJ: {
        if (p.size() < 3 || 2.0 * p[0] > rate)
            return 1.0; // no section
        const Complex h = cookbook(d.type, p[0], p[1], p[2], rate, d.isQ ? Bandwidth::Q : Bandwidth::Octaves).at(w);
        return d.inverted ? -h : h;
    }
    case ProductDesign::Magnus:
        if (p.size() < 3 || 2.0 * p[0] > rate)
            return 1.0;
        return magnusDesign(d.type, p[0], p[1], p[2], rate).at(w);
    case ProductDesign::OnePole: {
        if (p.empty())
            return 1.0;
        const double gain = p.size() >= 2 ? p[1] : 1.0;
        return gain * onePoleCascade(d.type > 0, std::abs(d.type), p[0], rate, w);
    }
    case ProductDesign::HalfBand: {
        const HalfBandDesign& h = productHalfBands().at(name);
        return halfBand(numbers(h.a), numbers(h.b), 0.5, w);
    }
    case ProductDesign::Serial: {
        Complex h = 1.0;
        for (const auto& [inner, factors] : d.entries) {
            std::vector<double> scaled = p;
            for (size_t j = 0; j < scaled.size() && j < factors.size(); ++j)
                scaled[j] *= factors[j];
            h *= productDesignResponse(inner, rate, scaled, w);
        }
        return h;
    }
    }
    return 1.0;
}

// The section types a product generator yields (for parameters that yield them all).
inline std::vector<int> productDesignSections(const std::string& name) {
    const ProductDesign& d = productDesigns().at(name);
    switch (d.kind) {
    case ProductDesign::Bypass: return {};
    case ProductDesign::RBJ: return {d.type == 0 ? 1 : d.type == 1 ? 2 : 0};
    case ProductDesign::Magnus: return {0};
    case ProductDesign::OnePole: return {d.type > 0 ? 4 + d.type : 8 - d.type};
    case ProductDesign::HalfBand: return {12 + static_cast<int>(numbers(productHalfBands().at(name).a).size())};
    case ProductDesign::Serial: {
        std::vector<int> types;
        for (const auto& entry : d.entries)
            for (int t : productDesignSections(entry.first))
                types.push_back(t);
        return types;
    }
    }
    return {};
}

} // namespace kortest
