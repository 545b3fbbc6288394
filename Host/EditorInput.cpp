/*
 * Turns SDL's keyboard, text, mouse and wheel events into injected Mac-style input for the window
 * system. Keys are mapped by scancode position to virtual key codes and Ctrl/Shift/Alt/GUI/Caps to
 * modifier bits. A key that may type text is held in pending_ until the next SDL_TEXTINPUT
 * supplies the character the desktop's layout produced, so one key-down carries both key and real
 * text. flush sends a held key with its own keycode's text when no text event came; the display
 * driver calls it before window and mouse events so the injected order matches the desktop's.
 */
#include "Host/EditorInput.h"

#include "Platform/InputInjection.h"

#include <algorithm>

namespace dthost {

namespace {

// One row per key position; keys absent from kKeys, such as the lone modifier keys, produce no key
// event and reach the editor only as modifier bits.
struct KeyRow {
    SDL_Scancode scancode;
    UInt32 macKey;
};

// The keys of a US keyboard by position, with the Mac virtual key codes of the
// same positions.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_A, 0x00},
    {SDL_SCANCODE_S, 0x01},
    {SDL_SCANCODE_D, 0x02},
    {SDL_SCANCODE_F, 0x03},
    {SDL_SCANCODE_H, 0x04},
    {SDL_SCANCODE_G, 0x05},
    {SDL_SCANCODE_Z, 0x06},
    {SDL_SCANCODE_X, 0x07},
    {SDL_SCANCODE_C, 0x08},
    {SDL_SCANCODE_V, 0x09},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x0A},
    {SDL_SCANCODE_B, 0x0B},
    {SDL_SCANCODE_Q, 0x0C},
    {SDL_SCANCODE_W, 0x0D},
    {SDL_SCANCODE_E, 0x0E},
    {SDL_SCANCODE_R, 0x0F},
    {SDL_SCANCODE_Y, 0x10},
    {SDL_SCANCODE_T, 0x11},
    {SDL_SCANCODE_1, 0x12},
    {SDL_SCANCODE_2, 0x13},
    {SDL_SCANCODE_3, 0x14},
    {SDL_SCANCODE_4, 0x15},
    {SDL_SCANCODE_6, 0x16},
    {SDL_SCANCODE_5, 0x17},
    {SDL_SCANCODE_EQUALS, 0x18},
    {SDL_SCANCODE_9, 0x19},
    {SDL_SCANCODE_7, 0x1A},
    {SDL_SCANCODE_MINUS, 0x1B},
    {SDL_SCANCODE_8, 0x1C},
    {SDL_SCANCODE_0, 0x1D},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1E},
    {SDL_SCANCODE_O, 0x1F},
    {SDL_SCANCODE_U, 0x20},
    {SDL_SCANCODE_LEFTBRACKET, 0x21},
    {SDL_SCANCODE_I, 0x22},
    {SDL_SCANCODE_P, 0x23},
    {SDL_SCANCODE_RETURN, 0x24},
    {SDL_SCANCODE_L, 0x25},
    {SDL_SCANCODE_J, 0x26},
    {SDL_SCANCODE_APOSTROPHE, 0x27},
    {SDL_SCANCODE_K, 0x28},
    {SDL_SCANCODE_SEMICOLON, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0x2A},
    {SDL_SCANCODE_COMMA, 0x2B},
    {SDL_SCANCODE_SLASH, 0x2C},
    {SDL_SCANCODE_N, 0x2D},
    {SDL_SCANCODE_M, 0x2E},
    {SDL_SCANCODE_PERIOD, 0x2F},
    {SDL_SCANCODE_TAB, 0x30},
    {SDL_SCANCODE_SPACE, 0x31},
    {SDL_SCANCODE_GRAVE, 0x32},
    {SDL_SCANCODE_BACKSPACE, 0x33},
    {SDL_SCANCODE_ESCAPE, 0x35},
    {SDL_SCANCODE_KP_PERIOD, 0x41},
    {SDL_SCANCODE_KP_MULTIPLY, 0x43},
    {SDL_SCANCODE_KP_PLUS, 0x45},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x47},
    {SDL_SCANCODE_KP_DIVIDE, 0x4B},
    {SDL_SCANCODE_KP_ENTER, 0x4C},
    {SDL_SCANCODE_KP_MINUS, 0x4E},
    {SDL_SCANCODE_KP_EQUALS, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_1, 0x53},
    {SDL_SCANCODE_KP_2, 0x54},
    {SDL_SCANCODE_KP_3, 0x55},
    {SDL_SCANCODE_KP_4, 0x56},
    {SDL_SCANCODE_KP_5, 0x57},
    {SDL_SCANCODE_KP_6, 0x58},
    {SDL_SCANCODE_KP_7, 0x59},
    {SDL_SCANCODE_KP_8, 0x5B},
    {SDL_SCANCODE_KP_9, 0x5C},
    {SDL_SCANCODE_F5, 0x60},
    {SDL_SCANCODE_F6, 0x61},
    {SDL_SCANCODE_F7, 0x62},
    {SDL_SCANCODE_F3, 0x63},
    {SDL_SCANCODE_F8, 0x64},
    {SDL_SCANCODE_F9, 0x65},
    {SDL_SCANCODE_F11, 0x67},
    {SDL_SCANCODE_F10, 0x6D},
    {SDL_SCANCODE_F12, 0x6F},
    {SDL_SCANCODE_INSERT, 0x72},
    {SDL_SCANCODE_HOME, 0x73},
    {SDL_SCANCODE_PAGEUP, 0x74},
    {SDL_SCANCODE_DELETE, 0x75},
    {SDL_SCANCODE_F4, 0x76},
    {SDL_SCANCODE_END, 0x77},
    {SDL_SCANCODE_F2, 0x78},
    {SDL_SCANCODE_PAGEDOWN, 0x79},
    {SDL_SCANCODE_F1, 0x7A},
    {SDL_SCANCODE_LEFT, 0x7B},
    {SDL_SCANCODE_RIGHT, 0x7C},
    {SDL_SCANCODE_DOWN, 0x7D},
    {SDL_SCANCODE_UP, 0x7E},
};

// The keys that never type text, which the window turns into keys of their own.
constexpr UInt32 kKeysWithoutText[] = {0x24, 0x30, 0x33, 0x35, 0x4C, 0x73, 0x74,
                                       0x75, 0x77, 0x79, 0x7B, 0x7C, 0x7D, 0x7E};

// The global position of a point in the window's content.
bool globalPoint(WindowRef window, int x, int y, double& gx, double& gy) {
    // Returns false for a null window or unreadable bounds, and the caller then drops the event;
    // content at left 100, top 50 and a point at 10, 20 gives 110, 70.
    Rect content{};
    if (window == nullptr || GetWindowBounds(window, kWindowContentRgn, &content) != noErr)
        return false;
    gx = content.left + x;
    gy = content.top + y;
    return true;
}

} // namespace

// A linear search over kKeys; nullopt makes handle drop the key press.
std::optional<UInt32> macVirtualKey(SDL_Scancode scancode) {
    for (const KeyRow& row : kKeys)
        if (row.scancode == scancode)
            return row.macKey;
    return std::nullopt;
}

// Ctrl becomes the Command bit and GUI the Control bit, so the desktop's Ctrl shortcuts reach the
// editor as Command shortcuts; either side's key sets the bit.
UInt32 macModifiers(Uint16 sdlModifiers) {
    UInt32 modifiers = 0;
    if ((sdlModifiers & KMOD_CTRL) != 0)
        modifiers |= cmdKey;
    if ((sdlModifiers & KMOD_SHIFT) != 0)
        modifiers |= shiftKey;
    if ((sdlModifiers & KMOD_ALT) != 0)
        modifiers |= optionKey;
    if ((sdlModifiers & KMOD_GUI) != 0)
        modifiers |= controlKey;
    if ((sdlModifiers & KMOD_CAPS) != 0)
        modifiers |= alphaLock;
    return modifiers;
}

// Buttons other than left, right and middle keep their SDL number as the Mac button number, e.g.
// SDL button 4 becomes 4.
EventMouseButton macButton(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return kEventMouseButtonPrimary;
    case SDL_BUTTON_RIGHT:
        return kEventMouseButtonSecondary;
    case SDL_BUTTON_MIDDLE:
        return kEventMouseButtonTertiary;
    default:
        return static_cast<EventMouseButton>(sdlButton);
    }
}

// Keycodes with SDLK_SCANCODE_MASK set name keys without a character and give an empty text; 'a'
// (0x61) gives "a" even with Shift held, as the keycode is the unshifted character.
std::u32string ownKeyText(SDL_Keycode keycode) {
    // SDL's keycodes of the keys that type a character are that character (the
    // unshifted one of the layout); Return, Tab, Escape, Backspace and Delete are
    // their control characters.
    if ((keycode >= 0x20 && keycode < 0x7F) || keycode == SDLK_RETURN || keycode == SDLK_TAB ||
        keycode == SDLK_ESCAPE || keycode == SDLK_BACKSPACE || keycode == SDLK_DELETE)
        return std::u32string(1, static_cast<char32_t>(keycode));
    // Characters of non-ASCII layouts: any valid code point above 0x7F, surrogates excluded.
    if (keycode > 0x7F && keycode <= 0x10FFFF && (keycode & SDLK_SCANCODE_MASK) == 0 &&
        !(keycode >= 0xD800 && keycode <= 0xDFFF))
        return std::u32string(1, static_cast<char32_t>(keycode));
    return {};
}

// Each bad lead byte gives one U+FFFD and moves on one byte; a short, overlong, surrogate or
// too-large sequence gives one U+FFFD and skips only the bytes taken. C3 A9 gives (0x03 << 6) |
// 0x29 = U+00E9; C3 41 gives U+FFFD then 'A'.
std::u32string decodeUtf8(const char* text) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char lead = *p;
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
            least = 0x10000;
        }
        if (length == 0) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        int taken = 1;
        // The terminating NUL fails the continuation test, so a truncated sequence never reads
        // past the string's end.
        while (taken < length && (p[taken] & 0xC0u) == 0x80u) {
            code = (code << 6) | (p[taken] & 0x3Fu);
            ++taken;
        }
        if (taken < length || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            out.push_back(0xFFFD);
        else
            out.push_back(code);
        p += taken;
    }
    return out;
}

// Only key presses are injected: handle ignores SDL_KEYUP.
void InputInjector::sendKey(UInt32 virtualKey, const std::u32string& text, UInt32 modifiers, bool repeat) {
    if (repeat)
        InjectKeyRepeat(virtualKey, text, modifiers);
    else
        InjectKeyDown(virtualKey, text, modifiers);
}

// pending_ is cleared before sending, so the key goes out once even if flush is called again.
void InputInjector::flush() {
    if (!pending_)
        return;
    const PendingKey key = *pending_;
    pending_.reset();
    sendKey(key.virtualKey, ownKeyText(key.keycode), key.modifiers, key.repeat);
}

void InputInjector::handle(const SDL_Event& event, WindowRef window) {
    double x = 0.0, y = 0.0;
    switch (event.type) {
    case SDL_KEYDOWN: {
        // A held key that got no text is sent before this one, keeping the order of presses.
        flush();
        const std::optional<UInt32> key = macVirtualKey(event.key.keysym.scancode);
        if (!key)
            return;
        const PendingKey pressed{*key, macModifiers(event.key.keysym.mod), event.key.repeat != 0,
                                 event.key.keysym.sym};
        const bool typesNothing =
            std::find(std::begin(kKeysWithoutText), std::end(kKeysWithoutText), *key) != std::end(kKeysWithoutText);
        // Keys in kKeysWithoutText and any Ctrl combination are sent at once with their keycode's
        // text rather than waiting for a text event.
        if (typesNothing || (event.key.keysym.mod & KMOD_CTRL) != 0)
            sendKey(pressed.virtualKey, ownKeyText(pressed.keycode), pressed.modifiers, pressed.repeat);
        else
            pending_ = pressed;
        return;
    }
    case SDL_TEXTINPUT: {
        // The first character goes with the held key, e.g. Shift+A held and text "A" send key 0x00
        // with "A"; further characters in the same event go as kTextOnlyVirtualKey with the
        // current modifiers.
        const std::u32string text = decodeUtf8(event.text.text);
        for (char32_t c : text) {
            if (pending_) {
                sendKey(pending_->virtualKey, std::u32string(1, c), pending_->modifiers, pending_->repeat);
                pending_.reset();
            } else {
                sendKey(kTextOnlyVirtualKey, std::u32string(1, c), macModifiers(SDL_GetModState()), false);
            }
        }
        return;
    }
    case SDL_MOUSEMOTION:
        if (globalPoint(window, event.motion.x, event.motion.y, x, y))
            InjectMouseMove(x, y, macModifiers(SDL_GetModState()));
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (!globalPoint(window, event.button.x, event.button.y, x, y))
            return;
        if (event.type == SDL_MOUSEBUTTONDOWN)
            InjectMouseDown(x, y, macButton(event.button.button), macModifiers(SDL_GetModState()));
        else
            InjectMouseUp(x, y, macButton(event.button.button), macModifiers(SDL_GetModState()));
        return;
    case SDL_MOUSEWHEEL: {
        // Only vertical scrolling is used; negating a flipped wheel gives the same sign as an
        // unflipped one, and a zero delta (horizontal-only scrolling) is dropped.
        SInt32 delta = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        if (delta != 0 && globalPoint(window, event.wheel.mouseX, event.wheel.mouseY, x, y))
            InjectMouseWheel(x, y, delta, macModifiers(SDL_GetModState()));
        return;
    }
    default:
        return;
    }
}

} // namespace dthost
