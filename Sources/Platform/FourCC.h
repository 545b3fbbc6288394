#pragma once
// Four-character codes of the platform stand-ins (event classes, parameter names
// and types, descriptor types), built from their bytes in reading order: the
// first character is the low byte. The layers above build their tags with it
// (kor::tag, the same code as a signed field).
#include "Platform/MacTypes.h"

constexpr OSType fourCC(const char (&text)[5]) {
    return static_cast<OSType>(static_cast<unsigned char>(text[0])) |
           static_cast<OSType>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<OSType>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<OSType>(static_cast<unsigned char>(text[3])) << 24;
}

static_assert(fourCC("aprs") == 0x73727061u);
