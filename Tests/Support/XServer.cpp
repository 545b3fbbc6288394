/*
 * Serialises tests on one X display with an exclusive lock file, and keeps a private Xlib
 * connection to $DISPLAY that reads window sizes and pixels and fakes pointer and key input
 * through XTest, each input call ending in XSync. syncSdl and windowOf use SDL's own connection
 * from SDL_GetWindowWMInfo instead. focus and the input calls use display_ unchecked, so they need
 * isOpen().
 */
#include "Support/XServer.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kortest {

namespace {

Display* asDisplay(void* display) { return static_cast<Display*>(display); }

} // namespace

XServerTurn::XServerTurn() {
    const char* name = std::getenv("DISPLAY");
    // Each display gets its own lock: DISPLAY ":99" gives "/tmp/kor-x-tests_99.lock", and an unset
    // one gives "/tmp/kor-x-tests.lock".
    std::string display = name != nullptr ? name : "";
    for (char& c : display)
        if (c == '/' || c == ':')
            c = '_';
    const std::string path = "/tmp/kor-x-tests" + display + ".lock";
    // If open fails, fd_ stays -1 and the test runs without a turn; flock below blocks until the
    // holder's file is closed.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0)
        while (flock(fd_, LOCK_EX) != 0) {
        }
}

XServerTurn::~XServerTurn() {
    if (fd_ >= 0)
        close(fd_); // releases the lock
}

XServer::XServer() {
    const char* name = std::getenv("DISPLAY");
    // An unset or empty DISPLAY, or a failed XOpenDisplay, leaves display_ null.
    if (name != nullptr && *name != '\0')
        display_ = XOpenDisplay(name);
}

XServer::~XServer() {
    if (display_ != nullptr)
        XCloseDisplay(asDisplay(display_));
}

std::string XServer::skipReason() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return "no DISPLAY: the interactive tests run under Xvfb (.ci/run starts one)";
    return std::string("cannot connect to the X server ") + name;
}

unsigned long XServer::windowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs info.version set to the compiled SDL version before it fills in
    // the rest.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

void XServer::syncSdl(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Syncs SDL's own Display, not display_, so that events made through XTest reach SDL's queue.
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
}

bool XServer::windowSize(unsigned long window, int& width, int& height) {
    XWindowAttributes attributes;
    if (display_ == nullptr || window == 0 || XGetWindowAttributes(asDisplay(display_), window, &attributes) == 0)
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool XServer::readWindow(unsigned long window, Framebuffer& picture) {
    int width = 0, height = 0;
    if (!windowSize(window, width, height))
        return false;
    // Waits until the server has handled this connection's earlier requests before taking the
    // pixels.
    XSync(asDisplay(display_), False);
    XImage* image = XGetImage(asDisplay(display_), window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    picture.resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each channel is masked and shifted down by its mask's lowest set bit: red_mask
            // 0xFF0000 shifts by 16, so pixel 0x336699 gives bytes 1 to 3 as 0x33, 0x66 and 0x99.
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* p = picture.pixel(x, y);
            p[1] = static_cast<uint8_t>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            p[2] = static_cast<uint8_t>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            p[3] = static_cast<uint8_t>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    XDestroyImage(image);
    return true;
}

void XServer::focus(unsigned long window) {
    XSetInputFocus(asDisplay(display_), window, RevertToParent, CurrentTime);
    XSync(asDisplay(display_), False);
}

void XServer::movePointer(unsigned long window, int x, int y) {
    Display* display = asDisplay(display_);
    Window child = 0;
    int rootX = 0, rootY = 0;
    // XTest motion takes root-window coordinates, so the window point is translated first.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
}

void XServer::click(unsigned button) {
    Display* display = asDisplay(display_);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void XServer::typeKey(const char* keysym, const char* heldModifier) {
    Display* display = asDisplay(display_);
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysym));
    // A null or unknown modifier name gives keycode 0 and no modifier events; a given modifier is
    // pressed before the key and released after it.
    const KeyCode held = heldModifier != nullptr ? XKeysymToKeycode(display, XStringToKeysym(heldModifier)) : 0;
    if (held != 0)
        XTestFakeKeyEvent(display, held, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    if (held != 0)
        XTestFakeKeyEvent(display, held, False, CurrentTime);
    XSync(display, False);
}

} // namespace kortest
