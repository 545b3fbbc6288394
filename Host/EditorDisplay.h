#pragma once
// The editor's display driver: shows the headless window system's windows on the
// desktop through SDL2 and feeds the desktop's input back into it.
//
// - Every visible window with a framebuffer becomes an SDL window of its content's
//   size: the host's main window decorated and titled, every other window (the
//   editor's popups and windows of its own) borderless, placed where it lies
//   relative to the main window. Windows that are hidden or gone lose theirs.
// - After each display pass of a window its framebuffer is copied 1:1 into its
//   SDL window's surface and shown.
// - SDL's mouse, wheel, key and text events go in through InputInjector; focus
//   changes become activation and the user focus; a close request of the main
//   window ends the editor (closeRequested), one of another window is passed on.
// - The clipboard: text the editor copies goes to the desktop's clipboard, text
//   another program copies is put on the in-process clipboard (the text editor
//   bounds what it pastes).
//
// Everything runs on the main thread; SDL is initialised by the constructor and
// shut down by the destructor.
#include "Host/EditorInput.h"

#include "Platform/MacWindows.h"
#include "Platform/Pasteboard.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>

namespace dthost {

class EditorDisplay {
public:
    // Opens the desktop's video and shows the main window. Throws HostError "No
    // display for the editor (SDL's reason)" when there is no display.
    EditorDisplay(WindowRef mainWindow, const std::string& title);
    ~EditorDisplay();
    EditorDisplay(const EditorDisplay&) = delete;
    EditorDisplay& operator=(const EditorDisplay&) = delete;

    // Handles the desktop's pending events and follows the windows and the
    // clipboard; the main loop calls it often.
    void pump();
    // The user closed the main window (or the desktop asked the program to quit).
    bool closeRequested() const { return closeRequested_; }

    // Presents so far: how many, and the longest and total time of the copy and show.
    int presentCount() const { return presents_; }
    // Shows the window's framebuffer now (the display passes call it after drawing).
    void present(WindowRef window);
    // The SDL window that shows a window (null when none does).
    SDL_Window* sdlWindow(WindowRef window) const {
        auto found = shown_.find(window);
        return found != shown_.end() ? found->second.window : nullptr;
    }
    int64_t worstPresentNanoseconds() const { return worstPresentNs_; }
    int64_t totalPresentNanoseconds() const { return totalPresentNs_; }

private:
    struct Shown {
        SDL_Window* window = nullptr;
        Rect bounds{};
    };
    static void displayed(WindowRef window, void* self);
    // Makes, moves, sizes and removes SDL windows to follow the window system's.
    void followWindows();
    // Makes the SDL window of a visible window (the others beside the main one).
    void showWindow(WindowRef window, int mainX, int mainY, const Rect& mainContent);
    Shown* shownFor(WindowRef window);
    WindowRef windowOfSdl(Uint32 sdlWindowId) const;
    void handleWindowEvent(const SDL_WindowEvent& event);
    void followClipboard();

    WindowRef mainWindow_;
    std::string title_;
    std::map<WindowRef, Shown> shown_;
    InputInjector input_;
    bool closeRequested_ = false;
    bool focusLost_ = false;
    PasteboardRef clipboard_ = nullptr;
    std::string lastDesktopText_;
    int presents_ = 0;
    int64_t worstPresentNs_ = 0;
    int64_t totalPresentNs_ = 0;
    Framebuffer picture_;
};

} // namespace dthost
