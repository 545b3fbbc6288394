/*
 * Converts colours between sRGB, CIE XYZ and CIE L*a*b*, and uses these conversions to build a
 * colour's three 256-entry ramps. Also reads and writes the opacity and ramps in their fixed
 * 776-byte form. assign goes from sRGB through XYZ to Lab once, changes only the lightness for
 * each shade, and converts each shade back through XYZ to sRGB.
 */
#include "UI/Graphics/CColor.h"

#include <cmath>
#include <cstring>

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CColor")

namespace {

// Removes the sRGB gamma from a 0..255 component and gives linear light on 0..1: 255 gives 1 and 0
// gives 0.
double linearFromSRGB(double value) {
    const double c = value * (1.0 / 255.0);
    if (c > 0.04045)
        return std::pow((c + 0.055) * (1.0 / 1.055), 2.4);
    return c * (1.0 / 12.92);
}

// Inverse of linearFromSRGB, with the result on 0..1 rather than 0..255.
double sRGBFromLinear(double c) {
    if (c > 0.0031308)
        return 1.055 * std::pow(c, 0.4166666666666667) - 0.055;
    return 12.92 * c;
}

// The CIE Lab companding function: a cube root above 0.008856, and below it a linear segment with
// the 16/116 offset.
double labF(double t) {
    if (t > 0.008856)
        return std::pow(t, 1.0 / 3.0);
    return 7.787 * t + 0.13793103448275862;
}

// Inverse of labF: cubes f and, where the cube falls in the linear range, undoes the linear
// segment instead.
double labG(double f) {
    const double cube = f * f * f;
    if (cube > 0.008856)
        return cube;
    return (f - 0.13793103448275862) * 0.1284191601386927;
}

// Clamps and rounds: 300 gives 255, -5 gives 0, and 127.6 gives 128.
uint8_t rampByte(double value) {
    double c = value * (1.0 / 255.0);
    if (c < 0.0)
        c = 0.0;
    else if (c > 1.0)
        c = 1.0;
    return static_cast<uint8_t>(std::lround(c * 255.0));
}

} // namespace

void CColor::convertRGBtoXYZ(const CColorRGB& in, CColorXYZ& out) {
    const double r = linearFromSRGB(in.r);
    const double g = linearFromSRGB(in.g);
    const double b = linearFromSRGB(in.b);
    out.x = 41.24 * r + 35.76 * g + 18.05 * b;
    out.y = 21.26 * r + 71.52 * g + 7.22 * b;
    out.z = 1.93 * r + 11.92 * g + 95.05 * b;
}

void CColor::convertXYZtoLAB(const CColorXYZ& in, CColorLab& out) {
    // Each component is divided by the matching white-point component, so the white (95.047, 100,
    // 108.883) maps to L 100, a 0, b 0.
    const double fx = labF(in.x * 0.010521110608435826);
    const double fy = labF(in.y * 0.01);
    const double fz = labF(in.z * 0.009184170164304804);
    out.l = 116.0 * fy - 16.0;
    out.a = 500.0 * (fx - fy);
    out.b = 200.0 * (fy - fz);
}

void CColor::convertLABtoXYZ(const CColorLab& in, CColorXYZ& out) {
    const double fy = (in.l + 16.0) * (1.0 / 116.0);
    const double fx = fy + in.a * 0.002;
    const double fz = fy - in.b * 0.005;
    out.x = 95.047 * labG(fx);
    out.y = 100.0 * labG(fy);
    out.z = 108.883 * labG(fz);
}

void CColor::convertXYZtoRGB(const CColorXYZ& in, CColorRGB& out) {
    const double x = in.x * 0.01;
    const double y = in.y * 0.01;
    const double z = in.z * 0.01;
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double b = 0.0557 * x - 0.204 * y + 1.057 * z;
    out.r = sRGBFromLinear(r) * 255.0;
    out.g = sRGBFromLinear(g) * 255.0;
    out.b = sRGBFromLinear(b) * 255.0;
}

void CColor::convertRGBtoLAB(const CColorRGB& in, CColorLab& out) {
    CColorXYZ xyz;
    convertRGBtoXYZ(in, xyz);
    convertXYZtoLAB(xyz, out);
}

void CColor::convertLABtoRGB(const CColorLab& in, CColorRGB& out) {
    CColorXYZ xyz;
    convertLABtoXYZ(in, xyz);
    convertXYZtoRGB(xyz, out);
}

void CColor::assign(int r, int g, int b, double curve, double newOpacity, double lightnessShift) {
    opacity = newOpacity;
    // A curve of 0.5 gives exponent 1, so lightness is linear in i. A curve of 0 gives exponent 4
    // and darker middle shades. A curve of 1 gives exponent 0, so every shade has the full
    // lightness.
    double e = -2.0 * curve + 2.0;
    e = e * e;
    CColorLab lab;
    convertRGBtoLAB(CColorRGB{static_cast<double>(r), static_cast<double>(g), static_cast<double>(b)}, lab);
    const double lightness = lab.l + lightnessShift;
    for (int i = 0; i < 256; ++i) {
        // Example: with curve 0.5, lightness 50 and i 128, L is about 25.1. With i 255, L is
        // always the full lightness.
        const CColorLab shade{lightness * std::pow(i * (1.0 / 255.0), e), lab.a, lab.b};
        CColorRGB rgb;
        convertLABtoRGB(shade, rgb);
        rampR[i] = rampByte(rgb.r);
        rampG[i] = rampByte(rgb.g);
        rampB[i] = rampByte(rgb.b);
    }
}

unsigned long CColor::readFromStream(CInputStream& stream) {
    unsigned char bytes[8];
    if (unsigned long err = stream.read(bytes, 8))
        return thisSource.passOn(err);
    uint64_t bits = 0;
    // The bytes are assembled least significant first, so the double is read as little-endian
    // whatever the host's byte order.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    std::memcpy(&opacity, &bits, 8);
    unsigned char ramps[768];
    // The opacity has already been replaced by this point, so a failed ramp read leaves the new
    // opacity with the old ramps.
    if (unsigned long err = stream.read(ramps, 768))
        return thisSource.passOn(err);
    std::memcpy(rampR, ramps, 256);
    std::memcpy(rampG, ramps + 256, 256);
    std::memcpy(rampB, ramps + 512, 256);
    return 0;
}

unsigned long CColor::writeToStream(COutputStream& stream) const {
    uint64_t bits = 0;
    std::memcpy(&bits, &opacity, 8);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    if (unsigned long err = stream.write(bytes, 8))
        return thisSource.passOn(err);
    unsigned char ramps[768];
    std::memcpy(ramps, rampR, 256);
    std::memcpy(ramps + 256, rampG, 256);
    std::memcpy(ramps + 512, rampB, 256);
    if (unsigned long err = stream.write(ramps, 768))
        return thisSource.passOn(err);
    return 0;
}

} // namespace kor
