#pragma once
// The desktop's input in the window system's terms, as the editor's display
// driver hands it on: SDL's scancodes as the Mac virtual key codes that the
// window system's key events carry, SDL's modifiers as the platform's modifier
// bits, SDL's buttons as the platform's buttons. Pure tables, no display needed.
//
// Modifiers: Ctrl is the command modifier (so the text editor's command keys,
// copy, paste, undo, work with Ctrl), Alt is option, Super is control (Super and
// the primary button is the platform's simulated right click), Shift is shift,
// Caps Lock is alpha lock.
#include "Platform/CarbonEvents.h"
#include "Platform/MacWindows.h"

#include <SDL.h>

#include <optional>
#include <string>

namespace dthost {

// The Mac virtual key code of a scancode; none for a key that has no such code
// (modifier keys among them: they make no key event of their own).
std::optional<UInt32> macVirtualKey(SDL_Scancode scancode);

// The platform's modifier bits of SDL's modifier state.
UInt32 macModifiers(Uint16 sdlModifiers);

// The platform's button of an SDL button: left, right and middle are primary,
// secondary and other; further buttons count from 4 on.
EventMouseButton macButton(Uint8 sdlButton);

// The text of a key that sends no text event, for a key held with Ctrl: the key's
// own character (its lower-case letter, digit or sign, as the keyboard layout
// gives it), or the control character of Return, Tab, Escape, Backspace and
// Delete. Empty for any other key.
std::u32string ownKeyText(SDL_Keycode keycode);

// UTF-8 text of a text event as code points; each ill-formed sequence reads as
// U+FFFD.
std::u32string decodeUtf8(const char* text);

// The virtual key code of text that comes without a key (an input method's).
constexpr UInt32 kTextOnlyVirtualKey = 0xFF;

// Hands SDL's input events to the window system (InputInjection.h), on the main
// thread. A key that types text is held back until its text event, which follows
// it, and then sent with that text as whole code points; a key held with Ctrl,
// which types none, is sent at once with its own character; keys that never type
// (Return, Tab, Escape, the arrows, ...) are sent at once.
class InputInjector {
public:
    // One event. window: the window system's window shown in the SDL window the
    // event came to (mouse positions are relative to its content); keys go to the
    // user focus window whatever it is. Events of other kinds are left alone.
    void handle(const SDL_Event& event, WindowRef window);
    // Sends a key still waiting for its text without text (call after each batch
    // of events: a key and its text arrive together).
    void flush();

private:
    struct PendingKey {
        UInt32 virtualKey = 0;
        UInt32 modifiers = 0;
        bool repeat = false;
        SDL_Keycode keycode = 0;
    };
    static void sendKey(UInt32 virtualKey, const std::u32string& text, UInt32 modifiers, bool repeat);

    std::optional<PendingKey> pending_;
};

} // namespace dthost
