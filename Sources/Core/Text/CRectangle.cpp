/*
 * Builds a rectangle's log text by appending its four fields, each with two decimals, between
 * fixed separators.
 */
#include "Core/Text/CRectangle.h"

namespace kor {

CRectangle::operator CString() const {
    CString text("(");
    text.append(ftos(x, 2));
    text.append(" ");
    text.append(ftos(y, 2));
    text.append("; ");
    text.append(ftos(width, 2));
    text.append(" x ");
    text.append(ftos(height, 2));
    text.append(")");
    return text;
}

} // namespace kor
