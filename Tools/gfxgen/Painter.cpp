/*
 * Paints shapes onto a canvas of per-pixel value (three floats) and alpha, sized width and height
 * times the scale. Each shape states its outline as a signed distance in 1.0 pixels, negative
 * inside, and fill visits the scaled bounding box, turns distance into coverage and lays the shade
 * over what is there. bleed and inkBox go by alpha, so they see only what was painted before them;
 * pixels turns the floats into bytes.
 */
#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gfxgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Distance from p to the segment a-b.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // t is p's projection along a-b as a fraction, clamped to 0..1 so the nearest point stays on
    // the segment; a zero-length segment measures to a.
    const double t = length2 > 0.0 ? clamp01(((px - ax) * dx + (py - ay) * dy) / length2) : 0.0;
    const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// The turn position of a direction as the knob measures it.
double turnOf(double dx, double dy) { return std::atan2(dy, dx) / (2.0 * kPi) + 0.5; }

} // namespace

// Sizes are rounded, so 33 wide at scale 5 gives 165; every pixel starts with value 0 and alpha 0,
// fully transparent.
Canvas::Canvas(int width, int height, double scale, bool colour)
    : w(static_cast<int>(std::lround(width * scale))), h(static_cast<int>(std::lround(height * scale))), s(scale),
      colour(colour), value(static_cast<size_t>(w) * h * 3, 0.0f), alpha(static_cast<size_t>(w) * h, 0.0f) {}

template <class Distance>
void Canvas::fill(double left, double top, double right, double bottom, const Shade& shade, Distance distance) {
    // The box is widened by one pixel on each side, because coverage reaches half a pixel past the
    // edge, and clipped to the canvas.
    const int x0 = std::max(0, static_cast<int>(std::floor(left * s)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(top * s)) - 1);
    const int x1 = std::min(w, static_cast<int>(std::ceil(right * s)) + 1);
    const int y1 = std::min(h, static_cast<int>(std::ceil(bottom * s)) + 1);
    const double span = bottom - top;
    for (int j = y0; j < y1; ++j) {
        const double y = (j + 0.5) / s;
        // t runs from 0 at the box's top to 1 at its bottom, so a gradient follows the shape's own
        // box, not the canvas.
        const double t = span > 0.0 ? clamp01((y - top) / span) : 0.0;
        float shadeValue[3];
        for (int c = 0; c < 3; ++c)
            shadeValue[c] = static_cast<float>(shade.top[c] + (shade.bottom[c] - shade.top[c]) * t);
        for (int i = x0; i < x1; ++i) {
            const double x = (i + 0.5) / s;
            // distance times s is in canvas pixels, so coverage falls from 1 to 0 across one pixel
            // centred on the edge: at s = 5 a centre 0.1 inside gives 1, one on the edge 0.5, one
            // 0.1 outside 0.
            const double coverage = clamp01(0.5 - distance(x, y) * s);
            if (coverage <= 0.0)
                continue;
            const size_t at = static_cast<size_t>(j) * w + i;
            const float a = static_cast<float>(coverage * shade.opacity);
            const float under = alpha[at];
            // Erasing only lowers alpha and leaves value as it was.
            if (shade.erase) {
                alpha[at] = under * (1.0f - a);
                continue;
            }
            // value stays unpremultiplied: a mean of the shade (weight a) and the old value
            // (weight under × (1 − a)) divided by the new alpha; with out 0 the shade is taken.
            const float out = a + under * (1.0f - a);
            for (int c = 0; c < 3; ++c)
                value[at * 3 + c] = out > 0.0f ? (shadeValue[c] * a + value[at * 3 + c] * under * (1.0f - a)) / out
                                               : shadeValue[c];
            alpha[at] = out;
        }
    }
}

void Canvas::rect(double x, double y, double width, double height, double radius, const Shade& shade) {
    const double cx = x + width / 2, cy = y + height / 2, hx = width / 2, hy = height / 2;
    const double r = std::min({radius, hx, hy});
    fill(x, y, x + width, y + height, shade, [=](double px, double py) {
        // q is the offset beyond the rectangle shrunk by r; outside the distance is q's length,
        // inside its larger component, and subtracting r rounds the corners.
        const double qx = std::abs(px - cx) - (hx - r), qy = std::abs(py - cy) - (hy - r);
        const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
    });
}

void Canvas::ellipse(double cx, double cy, double rx, double ry, const Shade& shade) {
    const double r = std::min(rx, ry);
    fill(cx - rx, cy - ry, cx + rx, cy + ry, shade, [=](double px, double py) {
        const double u = (px - cx) / rx, v = (py - cy) / ry;
        // The normalised radius minus 1 is scaled by the smaller radius, exact for a circle and an
        // approximation for an ellipse.
        return (std::sqrt(u * u + v * v) - 1.0) * r;
    });
}

void Canvas::ring(double cx, double cy, double r0, double r1, const Shade& shade) {
    const double middle = (r0 + r1) / 2, half = (r1 - r0) / 2;
    fill(cx - r1, cy - r1, cx + r1, cy + r1, shade, [=](double px, double py) {
        return std::abs(std::hypot(px - cx, py - cy) - middle) - half;
    });
}

void Canvas::arc(double cx, double cy, double r0, double r1, double t0, double t1, const Shade& shade) {
    // A negative length wraps once round: t0 0.9 and t1 0.1 give 0.2, crossing 0; equal turns draw
    // nothing, and more than a full turn is cut to one.
    double length = t1 - t0;
    while (length < 0.0)
        length += 1.0;
    if (length <= 0.0)
        return;
    length = std::min(length, 1.0);
    const double start = t0 - std::floor(t0);
    const double middle = (r0 + r1) / 2, half = (r1 - r0) / 2;
    fill(cx - r1, cy - r1, cx + r1, cy + r1, shade, [=](double px, double py) {
        const double rho = std::hypot(px - cx, py - cy);
        const double radial = std::abs(rho - middle) - half;
        double along = turnOf(px - cx, py - cy) - start;
        along -= std::floor(along);
        // Inside the sector this is minus the turns to the nearer end, outside plus them; times
        // 2π·rho it becomes an arc length in pixels, and the max with the radial distance keeps
        // only the ring inside the sector.
        const double turns = along <= length ? -std::min(along, length - along) : std::min(along - length, 1.0 - along);
        return std::max(radial, turns * 2.0 * kPi * rho);
    });
}

void Canvas::line(double x0, double y0, double x1, double y1, double width, const Shade& shade) {
    const double half = width / 2;
    fill(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half, std::max(y0, y1) + half, shade,
         [=](double px, double py) { return segmentDistance(px, py, x0, y0, x1, y1) - half; });
}

void Canvas::polygon(const std::vector<double>& xy, const Shade& shade) {
    const size_t n = xy.size() / 2;
    double left = std::numeric_limits<double>::max(), top = left, right = -left, bottom = -left;
    for (size_t k = 0; k < n; ++k) {
        left = std::min(left, xy[2 * k]);
        right = std::max(right, xy[2 * k]);
        top = std::min(top, xy[2 * k + 1]);
        bottom = std::max(bottom, xy[2 * k + 1]);
    }
    fill(left, top, right, bottom, shade, [&xy, n](double px, double py) {
        double nearest = std::numeric_limits<double>::max();
        bool inside = false;
        for (size_t k = 0, m = n - 1; k < n; m = k++) {
            const double ax = xy[2 * k], ay = xy[2 * k + 1], bx = xy[2 * m], by = xy[2 * m + 1];
            nearest = std::min(nearest, segmentDistance(px, py, ax, ay, bx, by));
            // Even-odd test: a ray from p to the right toggles inside at each edge it crosses, and
            // the nearest-edge distance is signed by the result.
            if ((ay > py) != (by > py) && px < (bx - ax) * (py - ay) / (by - ay) + ax)
                inside = !inside;
        }
        return inside ? -nearest : nearest;
    });
}

void Canvas::noise(unsigned seed, double period, const Shade& shade) {
    // Two octaves of smooth value noise on lattices that wrap at the canvas' edges.
    const auto lattice = [seed](int i, int j, int octave) {
        unsigned v = seed * 0x9E3779B1u ^ static_cast<unsigned>(i) * 0x85EBCA77u ^
                     static_cast<unsigned>(j) * 0xC2B2AE3Du ^ static_cast<unsigned>(octave) * 0x27D4EB2Fu;
        v ^= v >> 15;
        v *= 0x2C1B3C6Du;
        v ^= v >> 12;
        v *= 0x297A2D39u;
        v ^= v >> 15;
        return (v & 0xFFFF) / 65535.0;
    };
    const double widthUnits = w / s, heightUnits = h / s;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            double sum = 0.0, weight = 0.0;
            for (int octave = 0; octave < 2; ++octave) {
                const double cell = period / (1 << octave);
                // Cell counts are whole per canvas width and height so the lattice wraps and the
                // noise tiles: a 40-pixel canvas with period 10 has 4 cells, then 8 in the second
                // octave.
                const int cellsX = std::max(1, static_cast<int>(std::lround(widthUnits / cell)));
                const int cellsY = std::max(1, static_cast<int>(std::lround(heightUnits / cell)));
                const double u = (i + 0.5) / s / cell, v = (j + 0.5) / s / cell;
                const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
                const double fu = u - iu, fv = v - iv;
                const double su = fu * fu * (3 - 2 * fu), sv = fv * fv * (3 - 2 * fv);
                const auto at = [&](int a, int b) {
                    return lattice(((a % cellsX) + cellsX) % cellsX, ((b % cellsY) + cellsY) % cellsY, octave);
                };
                const double top = at(iu, iv) + (at(iu + 1, iv) - at(iu, iv)) * su;
                const double bottom = at(iu, iv + 1) + (at(iu + 1, iv + 1) - at(iu, iv + 1)) * su;
                // The second octave weighs half, and dividing by the total 1.5 keeps n within
                // 0..1.
                const double amount = 1.0 / (1 << octave);
                sum += (top + (bottom - top) * sv) * amount;
                weight += amount;
            }
            const double n = sum / weight;
            const size_t at = static_cast<size_t>(j) * w + i;
            for (int c = 0; c < 3; ++c)
                value[at * 3 + c] = static_cast<float>(shade.top[c] + (shade.bottom[c] - shade.top[c]) * n);
            // Every pixel is overwritten rather than composited, so shapes painted before the
            // noise are lost.
            alpha[at] = shade.opacity;
        }
}

void Canvas::bleed(int x0, int y0, int x1, int y1) {
    // Two sweeps over the rectangle carrying the nearest inked pixel (an
    // approximate distance transform); with no inked pixel at all, nothing changes.
    const int rw = x1 - x0, rh = y1 - y0;
    if (rw <= 0 || rh <= 0)
        return;
    // Per rectangle pixel, the rectangle coordinates of the nearest inked pixel found so far, −1
    // for none.
    std::vector<int> nx(static_cast<size_t>(rw) * rh, -1), ny(nx.size(), -1);
    const auto inked = [&](int i, int j) { return alpha[static_cast<size_t>(j) * w + i] > 0.5f / 255.0f; };
    for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i)
            if (inked(x0 + i, y0 + j)) {
                nx[static_cast<size_t>(j) * rw + i] = i;
                ny[static_cast<size_t>(j) * rw + i] = j;
            }
    // Takes the neighbour's nearest inked pixel when it is closer to (i, j) than the current one
    // or there is none yet; neighbours outside the rectangle are skipped.
    const auto better = [&](int i, int j, int ni, int nj) {
        if (ni < 0 || nj < 0 || ni >= rw || nj >= rh)
            return;
        const size_t from = static_cast<size_t>(nj) * rw + ni, to = static_cast<size_t>(j) * rw + i;
        if (nx[from] < 0)
            return;
        const long dx = nx[from] - i, dy = ny[from] - j;
        const long ox = nx[to] - i, oy = ny[to] - j;
        if (nx[to] < 0 || dx * dx + dy * dy < ox * ox + oy * oy) {
            nx[to] = nx[from];
            ny[to] = ny[from];
        }
    };
    // The forward sweep pulls from the left and the row above, the backward one from the right and
    // the row below.
    for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i) {
            better(i, j, i - 1, j);
            better(i, j, i - 1, j - 1);
            better(i, j, i, j - 1);
            better(i, j, i + 1, j - 1);
        }
    for (int j = rh - 1; j >= 0; --j)
        for (int i = rw - 1; i >= 0; --i) {
            better(i, j, i + 1, j);
            better(i, j, i + 1, j + 1);
            better(i, j, i, j + 1);
            better(i, j, i - 1, j + 1);
        }
    for (int j = 0; j < rh; ++j)
        for (int i = 0; i < rw; ++i) {
            const size_t k = static_cast<size_t>(j) * rw + i;
            // Pixels with no inked pixel found, and inked pixels (their own nearest), keep their
            // value; alpha is never changed here.
            if (nx[k] < 0 || (nx[k] == i && ny[k] == j))
                continue;
            // The rectangle is used without clipping, so it must lie inside the canvas.
            const size_t at = static_cast<size_t>(y0 + j) * w + x0 + i;
            const size_t from = static_cast<size_t>(y0 + ny[k]) * w + x0 + nx[k];
            for (int c = 0; c < 3; ++c)
                value[at * 3 + c] = value[from * 3 + c];
        }
}

bool Canvas::inkBox(int margin, int& x0, int& y0, int& x1, int& y1) const {
    x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (alpha[static_cast<size_t>(j) * w + i] >= 0.5f / 255.0f) {
                x0 = std::min(x0, i), x1 = std::max(x1, i);
                y0 = std::min(y0, j), y1 = std::max(y1, j);
            }
    if (x1 < 0)
        return false;
    x0 = std::max(0, x0 - margin), y0 = std::max(0, y0 - margin);
    // The right and bottom ends are exclusive: ink in columns 10 to 20 with margin 2 gives x0 8
    // and x1 23.
    x1 = std::min(w, x1 + 1 + margin), y1 = std::min(h, y1 + 1 + margin);
    return true;
}

std::vector<uint8_t> Canvas::pixels(int x0, int y0, int x1, int y1) const {
    std::vector<uint8_t> out(static_cast<size_t>(x1 - x0) * (y1 - y0) * 4);
    const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v)))); };
    size_t o = 0;
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) {
            const size_t at = static_cast<size_t>(j) * w + i;
            // Colour is stored blue, green, red; an intensity canvas copies its one value into all
            // three bytes.
            if (colour) {
                out[o++] = byte(value[at * 3 + 2]);
                out[o++] = byte(value[at * 3 + 1]);
                out[o++] = byte(value[at * 3 + 0]);
            } else {
                const uint8_t v = byte(value[at * 3]);
                out[o++] = v;
                out[o++] = v;
                out[o++] = v;
            }
            // Alpha is kept as 0..1, so it is scaled to 0..255 before rounding and clamping.
            out[o++] = byte(alpha[at] * 255.0);
        }
    return out;
}

} // namespace gfxgen
