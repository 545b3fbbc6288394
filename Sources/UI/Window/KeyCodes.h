#pragma once
// The framework's key codes: what a "keycode" of a key event holds. A character is
// its whole Unicode code point (0 to 0x10FFFF); every other key has a code of its
// own above the last code point, 0x110000 plus a small number, so that no
// character can ever be read as a key and every character can be typed. The
// window turns platform keys and command shortcuts into these codes; the text
// editor, the edit box and the controls act on them.
#include <cstdint>

namespace kor {

// The first code above every Unicode scalar value; no key has it.
constexpr int32_t kKeyCodeBase = 0x110000;

constexpr int32_t kKeyEscape = kKeyCodeBase + 0x01;
// No key of this platform: with ctrl it becomes copy, with shift paste.
constexpr int32_t kKeyInsert = kKeyCodeBase + 0x02;
constexpr int32_t kKeyDelete = kKeyCodeBase + 0x03; // forward delete
constexpr int32_t kKeyBackspace = kKeyCodeBase + 0x04;
constexpr int32_t kKeyTab = kKeyCodeBase + 0x05;
constexpr int32_t kKeyEnter = kKeyCodeBase + 0x06; // return and keypad enter
constexpr int32_t kKeyHome = kKeyCodeBase + 0x07;
constexpr int32_t kKeyEnd = kKeyCodeBase + 0x08;
constexpr int32_t kKeyPageUp = kKeyCodeBase + 0x09;
constexpr int32_t kKeyPageDown = kKeyCodeBase + 0x0A;
constexpr int32_t kKeyLeft = kKeyCodeBase + 0x0B;
constexpr int32_t kKeyRight = kKeyCodeBase + 0x0C;
constexpr int32_t kKeyUp = kKeyCodeBase + 0x0D;
constexpr int32_t kKeyDown = kKeyCodeBase + 0x0E;
// Reserved: the window never delivers the first two; the others reach views,
// which ignore them.
constexpr int32_t kKeyReserved1 = kKeyCodeBase + 0x0F;
constexpr int32_t kKeyReserved2 = kKeyCodeBase + 0x10;
constexpr int32_t kKeyReserved3 = kKeyCodeBase + 0x11;
constexpr int32_t kKeyReserved4 = kKeyCodeBase + 0x12;
constexpr int32_t kKeyReserved5 = kKeyCodeBase + 0x13;
// The command shortcuts.
constexpr int32_t kKeySelectAll = kKeyCodeBase + 0x14;
constexpr int32_t kKeyCut = kKeyCodeBase + 0x15;
constexpr int32_t kKeyCopy = kKeyCodeBase + 0x16;
constexpr int32_t kKeyPaste = kKeyCodeBase + 0x17;
constexpr int32_t kKeyUndo = kKeyCodeBase + 0x18;
constexpr int32_t kKeyRedo = kKeyCodeBase + 0x19;

// The last code point of Unicode.
constexpr int32_t kLastCodePoint = 0x10FFFF;

// Whether a code is a character (a code point, surrogates included: whoever
// stores one stores U+FFFD in its place) rather than a key.
constexpr bool isCharacterCode(int64_t code) { return code >= 0 && code <= kLastCodePoint; }

} // namespace kor
