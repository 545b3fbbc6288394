#pragma once
// Four-character tags as the int32 whose little-endian bytes spell the tag in
// reading order: tag("aprs") == 0x73727061. Never a multi-character literal,
// whose value depends on the compiler.
#include <cstdint>

#include "Platform/FourCC.h"

namespace kor {

// The platform's four-character code, as the signed field it is stored in.
constexpr int32_t tag(const char (&text)[5]) {
    return static_cast<int32_t>(fourCC(text));
}

static_assert(tag("aprs") == 0x73727061);
static_assert(tag("abnk") == 0x6B6E6261);

} // namespace kor
