#pragma once
// Four-character tags as the int32 whose little-endian bytes spell the tag in
// reading order: tag("aprs") == 0x73727061. Never a multi-character literal,
// whose value depends on the compiler.
#include <cstdint>

namespace kor {

constexpr int32_t tag(const char (&text)[5]) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned char>(text[0])) |
                                static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
                                static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
                                static_cast<uint32_t>(static_cast<unsigned char>(text[3])) << 24);
}

static_assert(tag("aprs") == 0x73727061);
static_assert(tag("abnk") == 0x6B6E6261);

} // namespace kor
