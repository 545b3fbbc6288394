/*
 * Per-pixel reference implementations of filled rectangles, area merges, image-layer drawing and
 * coverage blending, each computed straight from its formula on a Picture, a plain byte copy of a
 * CLinearBitmap. A Picture is built from a bitmap or by size, changed by one of the plain
 * functions, then compared with the bitmap or copied back with copyInto. Every function clips
 * through within, so pixels outside the picture or the given rectangle stay untouched. Layers are
 * first decoded into a full grid of LayerPixel by plainDecode, then blended pixel by pixel by
 * plainDrawLayer.
 */
#pragma once
// Plain per-pixel references of the bitmap primitives, written from their
// formulas, that the fast forms are tested against byte for byte: filled
// rectangles, area merges, image layers (decoded run by run with a parser of
// their own) and the blending of a coverage map. Pictures are plain byte
// vectors in the bitmap's layout (X, R, G, B; rows of width × 4 bytes).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "UI/Graphics/CColor.h"
#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace kortest {

// Four bytes a pixel in X, R, G, B order, rows packed with no padding, so bytes holds exactly
// width × height × 4 entries.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4) {}
    explicit Picture(const kor::CLinearBitmap& bitmap)
        : width(bitmap.width), height(bitmap.height),
          bytes(bitmap.pixels, bitmap.pixels + static_cast<size_t>(bitmap.width) * bitmap.height * 4) {}
    uint8_t* at(int x, int y) { return &bytes[(static_cast<size_t>(y) * width + x) * 4]; }
    // Takes long long so that a layer position plus its offsets, which can leave the int range, is
    // still tested without overflow.
    bool inside(long long x, long long y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The bitmap is resized first, so its pixel buffer is large enough for all of bytes.
    void copyInto(kor::CLinearBitmap& bitmap) const {
        bitmap.resize(width, height);
        std::copy(bytes.begin(), bytes.end(), bitmap.pixels);
    }
};

// NaN counts as fully transparent; other values are clamped, so 1.7 becomes 1 and -0.2 becomes 0.
inline double plainOpacity(double o) { return std::isnan(o) ? 0.0 : std::clamp(o, 0.0, 1.0); }

// An index outside 0..255 gives white; otherwise each channel comes from the colour's ramp at that
// index.
inline void plainShade(const kor::CColor& color, int i, int c[3]) {
    const bool white = i < 0 || i > 255;
    c[0] = white ? 255 : color.rampR[i];
    c[1] = white ? 255 : color.rampG[i];
    c[2] = white ? 255 : color.rampB[i];
}

// Is (x, y) inside both the rectangle and the picture?
inline bool within(const Picture& p, const kor::CRectangleInt& r, long long x, long long y) {
    // The right and bottom edges are summed in long long, so a rectangle near INT_MAX cannot wrap
    // around and admit pixels.
    return p.inside(x, y) && x >= r.x && y >= r.y && x < static_cast<long long>(r.x) + r.width &&
           y < static_cast<long long>(r.y) + r.height;
}

inline void plainFilledRect(Picture& p, const kor::CRectangleInt& r, const kor::CColor& color, int i) {
    // With an alpha of 0 nothing is written; byte 0 (X) is never changed, only R, G and B.
    const int alpha = static_cast<int>(std::lround(plainOpacity(color.opacity) * 255.0));
    int c[3];
    plainShade(color, i, c);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (within(p, r, x, y) && alpha > 0)
                for (int k = 0; k < 3; ++k) {
                    const int d = p.at(x, y)[k + 1];
                    // Rounded-down blend in steps of 1/256; for example c 200, d 100, alpha 128
                    // gives (100 × 128 + 25600) >> 8 = 150.
                    p.at(x, y)[k + 1] = static_cast<uint8_t>(alpha == 255 ? c[k] : ((c[k] - d) * alpha + d * 256) >> 8);
                }
}

inline void plainMergeArea(Picture& p, const Picture& source, double opacity, const kor::CRectangleInt& r) {
    // Opacity in 1/65536 steps; all four bytes, X included, are blended, with 32768 added so the
    // result is rounded to nearest.
    const long long a = std::lround(plainOpacity(opacity) * 65536.0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (within(p, r, x, y))
                for (int k = 0; k < 4; ++k) {
                    const long long d = p.at(x, y)[k];
                    // The source is read at the destination's coordinates, so it must be at least
                    // as large as p. For opacity 0.5 (a 32768), d 0 and s 255, this gives (32768 +
                    // 255 × 32768) >> 16 = 128.
                    const long long s = const_cast<Picture&>(source).at(x, y)[k];
                    p.at(x, y)[k] = static_cast<uint8_t>(((d << 16) + 32768 + (s - d) * a) >> 16);
                }
}

// One decoded pixel of a layer: its class, colour (R, G, B) and alpha.
struct LayerPixel {
    // Class 0 carries no colour bytes and is skipped when drawing; class 1 has an alpha byte of
    // its own; every other class is opaque.
    int runClass = 0;
    int c[3] = {0, 0, 0};
    int alpha = 0;
};

// Decodes a layer's block pixel by pixel with the run format's own rules.
inline std::vector<std::vector<LayerPixel>> plainDecode(const kor::CImageLayer& layer, const kor::CColor& color) {
    const uint8_t* block = layer.getBlock();
    std::vector<std::vector<LayerPixel>> rows(layer.codedHeight);
    for (int y = 0; y < layer.codedHeight; ++y) {
        // After two leading bytes, one little-endian four-byte offset per coded row; an offset of
        // 0 gives a row of codedWidth class-0 pixels.
        const uint8_t* o = block + 2 + 4 * y;
        const uint32_t offset = o[0] | o[1] << 8 | o[2] << 16 | static_cast<uint32_t>(o[3]) << 24;
        if (offset == 0) {
            rows[y].resize(layer.codedWidth);
            continue;
        }
        const uint8_t* p = block + offset;
        while (static_cast<int>(rows[y].size()) < layer.codedWidth) {
            // Bit 2 means a second header byte follows as bits 8 to 15; bytes 0x0D 0x01 give 269,
            // so class 1 and a count of 33.
            unsigned header = *p++;
            if (header & 4)
                header |= static_cast<unsigned>(*p++) << 8;
            const int runClass = header & 3, count = static_cast<int>(header >> 3);
            for (int i = 0; i < count; ++i) {
                LayerPixel px;
                px.runClass = runClass;
                if (runClass != 0) {
                    // One byte a pixel takes ramp index 255, two bytes read one ramp index, and
                    // any other width reads three colour bytes in B, G, R order.
                    if (layer.bytesPerPixel == 1)
                        plainShade(color, 255, px.c);
                    else if (layer.bytesPerPixel == 2)
                        plainShade(color, *p++, px.c);
                    else {
                        px.c[2] = *p++;
                        px.c[1] = *p++;
                        px.c[0] = *p++;
                    }
                    px.alpha = runClass == 1 ? *p++ : 255;
                }
                rows[y].push_back(px);
            }
        }
    }
    return rows;
}

inline void plainDrawLayer(Picture& p, const kor::CImageLayer& layer, int x, int y, const kor::CRectangleInt& clip,
                           const kor::CColor& color, double opacity) {
    // Colour opacity times the call's opacity, in 1/32768 steps and rounded down. Above 32639 the
    // layer is drawn as fully opaque.
    long long a = static_cast<long long>(std::floor(plainOpacity(color.opacity) * 32768.0 * plainOpacity(opacity)));
    const bool opaque = a > 32639;
    a = std::min<long long>(a, 32768);
    const auto rows = plainDecode(layer, color);
    for (int r = 0; r < layer.codedHeight; ++r)
        for (int col = 0; col < layer.codedWidth; ++col) {
            // The layer is placed at the call's position plus its own left and top offsets, then
            // clipped to both clip and the picture.
            const long long px = static_cast<long long>(x) + layer.left + col;
            const long long py = static_cast<long long>(y) + layer.top + r;
            const LayerPixel& s = rows[r][col];
            if (s.runClass == 0 || !within(p, clip, px, py))
                continue;
            uint8_t* d = p.at(static_cast<int>(px), static_cast<int>(py));
            for (int k = 0; k < 3; ++k) {
                const long long old = d[k + 1];
                long long v;
                // Translucent class-1 pixels scale by a × alpha, which is 2^15 × 2^8, hence the
                // shift by 23. For a class-2 pixel at a = 16384, c 255 and old 0, the result is
                // 127.
                if (s.runClass == 1)
                    v = opaque ? ((s.c[k] - old) * s.alpha + old * 256) >> 8
                               : (a * s.alpha * (s.c[k] - old) + old * 8388608) >> 23;
                else
                    v = opaque ? s.c[k] : (a * (s.c[k] - old) + old * 32768) >> 15;
                d[k + 1] = static_cast<uint8_t>(v);
            }
        }
}

// Blends a coverage map (one byte a bitmap pixel) into the picture within clip.
inline void plainBlendCoverage(Picture& p, const std::vector<uint8_t>& coverage, const kor::CRectangleInt& clip,
                               const kor::CColor& color, int i, double opacity) {
    int c[3];
    plainShade(color, i, c);
    const long long a = std::lround(plainOpacity(color.opacity) * 32768.0 * plainOpacity(opacity));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The coverage vector is indexed with the picture's width, so it must hold width ×
            // height bytes.
            const long long cover = coverage[static_cast<size_t>(y) * p.width + x];
            if (cover == 0 || !within(p, clip, x, y))
                continue;
            uint8_t* d = p.at(x, y);
            for (int k = 0; k < 3; ++k) {
                const long long old = d[k + 1];
                // Even full cover does not reach the colour exactly: with cover 255, a 32768, c
                // 255 and old 0, the result is (255 × 255) >> 8 = 254.
                d[k + 1] = static_cast<uint8_t>(a >= 32768 ? ((c[k] - old) * cover + old * 256) >> 8
                                                           : ((c[k] - old) * (cover * a) + old * 8388608) >> 23);
            }
        }
}

} // namespace kortest
