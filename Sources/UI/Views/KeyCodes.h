#pragma once
// The framework's key codes: what "keycode" carries for keys that have no
// character. They lie above the last Unicode code point, so that no character
// can be taken for one of them; any "keycode" up to 0x10FFFF is a character.
#include <cstdint>

namespace kor::KeyCode {

constexpr int32_t Base = 0x110000;
constexpr int32_t Escape = Base + 0x01;
constexpr int32_t Insert = Base + 0x02;
constexpr int32_t Delete = Base + 0x03; // forward delete
constexpr int32_t Backspace = Base + 0x04;
constexpr int32_t Tab = Base + 0x05;
constexpr int32_t Enter = Base + 0x06;
constexpr int32_t Home = Base + 0x07;
constexpr int32_t End = Base + 0x08;
constexpr int32_t PageUp = Base + 0x09;
constexpr int32_t PageDown = Base + 0x0A;
constexpr int32_t Left = Base + 0x0B;
constexpr int32_t Right = Base + 0x0C;
constexpr int32_t Up = Base + 0x0D;
constexpr int32_t Down = Base + 0x0E;
constexpr int32_t SelectAll = Base + 0x14;
constexpr int32_t Cut = Base + 0x15;
constexpr int32_t Copy = Base + 0x16;
constexpr int32_t Paste = Base + 0x17;
constexpr int32_t Undo = Base + 0x18;
constexpr int32_t Redo = Base + 0x19;

} // namespace kor::KeyCode
