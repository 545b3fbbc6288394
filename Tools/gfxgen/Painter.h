#pragma once
// The small vector painter of the image sets: anti-aliased shapes on a canvas of
// intensity (or colour) and coverage, drawn at the source scale from which the
// layer coder's scaler makes the stored scales. Coordinates are pixels at 1.0 and
// are multiplied by the source scale; a pixel's coverage comes from its centre's
// signed distance to the shape's edge (so every edge is anti-aliased), and shapes
// are laid one over the other ("over" compositing; "clear" erases).
#include <cstdint>
#include <vector>

namespace gfxgen {

// What a shape lays down: an intensity (or colour) that runs linearly from the top
// of the shape's bounding box to its bottom (top = bottom for a flat shade), times
// an opacity; or, with erase, the coverage taken away.
struct Shade {
    float top[3] = {255, 255, 255};
    float bottom[3] = {255, 255, 255};
    float opacity = 1.0f;
    bool erase = false;
};

class Canvas {
public:
    // width × height pixels at 1.0, painted at scale (pixels per 1.0 pixel).
    Canvas(int width, int height, double scale, bool colour);

    int pixelWidth() const { return w; }
    int pixelHeight() const { return h; }
    double scale() const { return s; }

    // Shapes; x, y, sizes and radii in 1.0 pixels; turns are positions on the dial
    // as the knob measures them (0 left, 0.25 up, 0.5 right, 0.75 down), a sector
    // running from t0 upwards to t1 (through 1 = 0 when t1 < t0 or t1 > 1).
    void rect(double x, double y, double width, double height, double radius, const Shade& shade);
    void ellipse(double cx, double cy, double rx, double ry, const Shade& shade);
    void ring(double cx, double cy, double r0, double r1, const Shade& shade);
    void arc(double cx, double cy, double r0, double r1, double t0, double t1, const Shade& shade);
    void line(double x0, double y0, double x1, double y1, double width, const Shade& shade);
    void polygon(const std::vector<double>& xy, const Shade& shade);
    // Value noise that repeats every period pixels (period divides the canvas),
    // between the shade's top and bottom, over the whole canvas.
    void noise(unsigned seed, double period, const Shade& shade);

    // Gives every transparent pixel of the rectangle the intensity (colour) of the
    // nearest inked one, so that the scaler, which reduces each byte plane on its
    // own, does not mix the shapes' edges with the blank's value.
    void bleed(int x0, int y0, int x1, int y1);
    // The inked rectangle (alpha at least 1/255), grown by margin and kept inside
    // the canvas; false when nothing is inked.
    bool inkBox(int margin, int& x0, int& y0, int& x1, int& y1) const;
    // 32-bit pixels of a rectangle of the canvas: intensity (or blue, green, red) and
    // alpha, rounded.
    std::vector<uint8_t> pixels(int x0, int y0, int x1, int y1) const;

private:
    template <class Distance>
    void fill(double left, double top, double right, double bottom, const Shade& shade, Distance distance);

    int w, h;
    double s;
    bool colour;
    std::vector<float> value; // 3 floats a pixel (one used for intensity)
    std::vector<float> alpha;
};

} // namespace gfxgen
