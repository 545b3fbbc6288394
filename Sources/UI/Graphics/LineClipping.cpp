/*
 * Clips segments to an axis-aligned box. outCode marks the edges a point lies beyond, moveOntoBox
 * slides one outside end along the segment onto such an edge, and clipSegmentToBox repeats this
 * for each end until both are inside or the segment is seen to miss the box.
 */
#include "UI/Graphics/LineClipping.h"

#include <cmath>

namespace kor {

namespace {

enum : int { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

int outCode(double x, double y, double minX, double minY, double maxX, double maxY) {
    int code = 0;
    // Left and right exclude each other, as do top and bottom. Top means y below minY, and a point
    // inside gets 0.
    if (x < minX)
        code |= kLeft;
    else if (x > maxX)
        code |= kRight;
    if (y < minY)
        code |= kTop;
    else if (y > maxY)
        code |= kBottom;
    return code;
}

// Moves (x, y) onto the first edge it lies beyond, along the line to (ox, oy).
void moveOntoBox(double& x, double& y, double ox, double oy, int code, double minX, double minY, double maxX,
                 double maxY) {
    if (code & kLeft) {
        // ox − x is not zero here, because the caller ensures the other end is not beyond the same
        // edge. For example, moving (−10, 0) towards (10, 20) onto minX 0 gives y = 0 + 20·10/20 =
        // 10.
        y += (oy - y) * (minX - x) / (ox - x);
        x = minX;
    } else if (code & kRight) {
        y += (oy - y) * (maxX - x) / (ox - x);
        x = maxX;
    } else if (code & kTop) {
        x += (ox - x) * (minY - y) / (oy - y);
        y = minY;
    } else {
        x += (ox - x) * (maxY - y) / (oy - y);
        y = maxY;
    }
}

} // namespace

bool clipSegmentToBox(double& x0, double& y0, double& x1, double& y1, double minX, double minY, double maxX,
                      double maxY) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    int code0 = outCode(x0, y0, minX, minY, maxX, maxY);
    int code1 = outCode(x1, y1, minX, minY, maxX, maxY);
    // Both ends are beyond one edge, so the segment cannot cross the box.
    if (code0 & code1)
        return false;
    for (int moves = 0; code0 != 0; ++moves) {
        if (moves == 4)
            return false;
        moveOntoBox(x0, y0, x1, y1, code0, minX, minY, maxX, maxY);
        code0 = outCode(x0, y0, minX, minY, maxX, maxY);
        // After a move the start may lie beyond an edge it shares with the end, which proves the
        // segment misses the box.
        if (code0 & code1)
            return false;
    }
    for (int moves = 0; code1 != 0; ++moves) {
        if (moves == 4)
            return false;
        moveOntoBox(x1, y1, x0, y0, code1, minX, minY, maxX, maxY);
        code1 = outCode(x1, y1, minX, minY, maxX, maxY);
        if (code0 & code1)
            return false;
    }
    return true;
}

} // namespace kor
