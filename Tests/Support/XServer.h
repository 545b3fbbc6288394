#pragma once
// The X server of $DISPLAY as a person at the desktop meets it, for the tests of
// the editor's display driver: what a window shows, read back from the server,
// and real pointer and key input through the XTest extension. Every call waits
// for the server's answer (XSync), never for the clock: once it returns, the
// server has handled the request and sent its events to every client.
//
// X's own headers stay inside XServer.cpp (their macros clash with the
// framework's names).
#include <SDL.h>

#include <string>

#include "Platform/Framebuffer.h"

namespace kortest {

// One test at a time on the X server: tests that run in parallel (ctest -j) would
// otherwise place their windows over each other and share the pointer. Held from
// construction to destruction; waits for the test that holds it.
class XServerTurn {
public:
    XServerTurn();
    ~XServerTurn();
    XServerTurn(const XServerTurn&) = delete;
    XServerTurn& operator=(const XServerTurn&) = delete;

private:
    int fd_ = -1;
};

class XServer {
public:
    // Connects to $DISPLAY; isOpen() tells whether that worked.
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    // Why the tests that need a display are skipped.
    static std::string skipReason();

    // The X window of an SDL window (0 when SDL shows it elsewhere).
    static unsigned long windowOf(SDL_Window* window);
    // A round trip on SDL's own connection: every event the server made for SDL
    // before it (the input of this connection's calls among them) is then in SDL's
    // queue, so the next SDL_PollEvent sees it.
    static void syncSdl(SDL_Window* window);
    // The window's size as the server has it; false for no such window.
    bool windowSize(unsigned long window, int& width, int& height);
    // What the window shows, as a framebuffer (X R G B bytes, byte 0 zero).
    bool readWindow(unsigned long window, Framebuffer& picture);

    // The keyboard's focus to the window (a click of the desktop would do that).
    void focus(unsigned long window);
    // Moves the pointer to a point of the window.
    void movePointer(unsigned long window, int x, int y);
    // Presses and releases a pointer button (1 left, 2 middle, 3 right).
    void click(unsigned button);
    // Presses and releases the key of an X key symbol name ("a", "Return"),
    // with the key of "Control_L" (or another modifier's) held when given.
    void typeKey(const char* keysym, const char* heldModifier = nullptr);

private:
    void* display_ = nullptr;
};

} // namespace kortest
