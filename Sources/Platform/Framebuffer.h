#pragma once
// A framebuffer: the picture of one headless window, which tests read and the
// interactive driver shows. Pixels are 4 bytes, X R G B in memory order, rows
// from the top, no padding; drawing writes only bytes 1 to 3, so byte 0 of a
// window's framebuffer stays 0.
//
// PNG files hold the R, G and B bytes; a loaded picture gets byte 0 = 0, so
// saving a framebuffer and loading the file back gives the same bytes. A PNG file
// is outside input: a damaged, truncated or oversized one gives an error and a
// message, never a partial picture.
#include "Platform/MacTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Framebuffer {
    // Larger sides are refused by the PNG reader (and never made by a window).
    static constexpr int kMaxSide = 8192;

    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Framebuffer() = default;
    Framebuffer(int w, int h) { resize(w, h); }

    size_t stride() const { return static_cast<size_t>(width) * 4; }
    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* pixel(int x, int y) {
        return pixels.data() + static_cast<size_t>(y) * stride() + static_cast<size_t>(x) * 4;
    }
    const uint8_t* pixel(int x, int y) const {
        return pixels.data() + static_cast<size_t>(y) * stride() + static_cast<size_t>(x) * 4;
    }
    // A new size, every byte 0 (negative sides count as 0).
    void resize(int w, int h);
    // Sets bytes 1 to 3 of every pixel.
    void fill(uint8_t r, uint8_t g, uint8_t b);
};

// Writes the picture as an 8-bit RGB PNG, through a temporary file in the same
// folder renamed over the target, so a failed write leaves the old file alone.
// paramErr for an empty picture, ioErr when the file cannot be written.
OSStatus SaveFramebufferPNG(const Framebuffer& picture, const std::string& path,
                            std::string* message = nullptr);
// Reads any PNG that libpng reads (grey, palette, 16 bits and alpha are converted
// to 8-bit RGB; alpha is composed over black). fnfErr for a missing file, ioErr
// for one that is no readable PNG, paramErr for a side above kMaxSide; on any
// error the picture is left as it was.
OSStatus LoadFramebufferPNG(const std::string& path, Framebuffer* picture, std::string* message = nullptr);
