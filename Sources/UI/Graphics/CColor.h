#pragma once
// kor::CColor: the colour of everything the editor draws. Not one RGB value but an
// opacity and a ramp of 256 shades of one hue: entry 255 is the colour itself,
// entry 0 its darkest shade (CIE lightness 0 with the colour's chroma kept). A
// drawing primitive is handed a colour and a shade index and writes the three
// ramp bytes of that index, blended by the opacity.
//
// Stream form (776 bytes): the opacity as a little-endian double, then the red,
// green and blue ramps, 256 bytes each. assign builds a ramp from an sRGB triple
// through CIE L*a*b*; nothing else uses the conversions.
#include <cstdint>

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace kor {

class CColor : public CCheckedObject {
public:
    // sRGB-encoded components on the scale 0..255 (fractions and values outside allowed).
    struct CColorRGB {
        double r = 0.0, g = 0.0, b = 0.0;
    };
    // CIE XYZ with the reference white at y = 100.
    struct CColorXYZ {
        double x = 0.0, y = 0.0, z = 0.0;
    };
    // CIE 1976 L*a*b* relative to the D65 white (95.047, 100.0, 108.883).
    struct CColorLab {
        double l = 0.0, a = 0.0, b = 0.0;
    };

    static constexpr int kStreamSize = 776;

    // Sets the opacity and builds the three ramps: shade i keeps the colour's a*
    // and b* and has its lightness (shifted by lightnessShift) times
    // (i / 255)^((2 - 2 curve)^2); each channel is clamped to 0..255 and rounded.
    void assign(int r, int g, int b, double curve, double opacity, double lightnessShift);

    unsigned long readFromStream(CInputStream& stream);
    unsigned long writeToStream(COutputStream& stream) const;

    static void convertRGBtoXYZ(const CColorRGB& in, CColorXYZ& out);
    static void convertXYZtoLAB(const CColorXYZ& in, CColorLab& out);
    static void convertLABtoXYZ(const CColorLab& in, CColorXYZ& out);
    static void convertXYZtoRGB(const CColorXYZ& in, CColorRGB& out);
    static void convertRGBtoLAB(const CColorRGB& in, CColorLab& out);
    static void convertLABtoRGB(const CColorLab& in, CColorRGB& out);

    // 0 (invisible) to 1 (opaque); stored as read, the drawing code clamps it.
    double opacity = 0.0;
    uint8_t rampR[256] = {};
    uint8_t rampG[256] = {};
    uint8_t rampB[256] = {};
};

} // namespace kor
