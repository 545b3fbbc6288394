#pragma once
// A rectangle of four doubles in window pixels: origin top-left, y growing downwards;
// its integer twin for pixel areas and clips; a point of two doubles.
#include <cstdint>

#include "Core/Text/CString.h"

namespace kor {

class CRectangle {
public:
    constexpr CRectangle() = default;
    constexpr CRectangle(double x, double y, double width, double height)
        : x(x), y(y), width(width), height(height) {}

    // The short text form of the log lines, e.g. "(10.00 20.50; 300.00 x 40.00)".
    operator CString() const;

    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// A point of two doubles (pen positions, polyline points).
struct CPoint {
    double x = 0.0;
    double y = 0.0;
};

// A point of two whole pixels (image positions).
struct CPointInt {
    int32_t x = 0;
    int32_t y = 0;
};

// A rectangle of whole pixels; a width or height of 0 (or less) makes it empty.
struct CRectangleInt {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
};

} // namespace kor
