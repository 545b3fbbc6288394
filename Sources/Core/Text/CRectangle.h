#pragma once
// A rectangle of four doubles in window pixels: origin top-left, y growing downwards.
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

} // namespace kor
