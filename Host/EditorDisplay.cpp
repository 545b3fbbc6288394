#include "Host/EditorDisplay.h"

#include "Host/HostError.h"

#include "Platform/InputInjection.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The leak checker's built-in suppressions, in every program that shows the editor
// (dthost and its tests). SDL's video start-up connects to the desktop's message
// buses through the system's libdbus, which loses a read buffer of its own once the
// connection closes: that block, and only blocks allocated inside libdbus, are not
// reported. Everything SDL or this program allocates is still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

namespace dthost {

namespace {

// The in-process clipboard's text flavour and item, as the editor's text engine writes them.
constexpr const char* kUtf8Text = "public.utf8-plain-text";
const PasteboardItemID kTextItem = reinterpret_cast<PasteboardItemID>(1);

// A framebuffer's pixels are X R G B in memory: SDL's packed BGRX on a
// little-endian machine, ARGB-ordered bytes otherwise.
constexpr Uint32 kFramebufferFormat =
    SDL_BYTEORDER == SDL_LIL_ENDIAN ? SDL_PIXELFORMAT_BGRX8888 : SDL_PIXELFORMAT_XRGB8888;

int width(const Rect& r) { return r.right - r.left; }
int height(const Rect& r) { return r.bottom - r.top; }
bool sameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

EditorDisplay::EditorDisplay(WindowRef mainWindow, const std::string& title) : mainWindow_(mainWindow), title_(title) {
    // dthost keeps its own signal handlers (they remove temporary files).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that activates an editor window also reaches the control under it, as in a
    // host's plug-in window; SDL would otherwise drop a press that comes within 10 ms of
    // the window gaining the focus.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The windows show a finished picture: the display's own framebuffer (shared memory
    // under X11) does that without loading OpenGL, whose drivers SDL would otherwise
    // load for a texture and unload again at its end.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A desktop's display only: X11, or Wayland where a Wayland desktop runs (or
    // what SDL_VIDEODRIVER names); never SDL's offscreen or dummy drivers, which
    // would show nothing.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    std::vector<std::string> drivers;
    if (chosen != nullptr && *chosen != '\0') {
        drivers.emplace_back(chosen);
    } else {
        drivers.emplace_back("x11");
        if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland != '\0')
            drivers.emplace_back("wayland");
    }
    std::string reason;
    bool opened = false;
    for (const std::string& driver : drivers) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            opened = true;
            break;
        }
        reason += (reason.empty() ? "" : "; ") + std::string(SDL_GetError());
        SDL_Quit();
    }
    if (!opened)
        throw HostError("No display for the editor (" + reason + ")");
    SDL_StartTextInput();
    if (PasteboardCreate(kPasteboardClipboard, &clipboard_) != noErr)
        clipboard_ = nullptr;
    if (clipboard_ != nullptr)
        PasteboardSynchronize(clipboard_);
    SetWindowDisplayedObserver(&EditorDisplay::displayed, this);
    followWindows();
    for (auto& [window, shown] : shown_)
        present(window);
    // What the desktop's clipboard holds when the editor opens can be pasted.
    SDL_Event update{};
    update.type = SDL_CLIPBOARDUPDATE;
    SDL_PushEvent(&update);
}

EditorDisplay::~EditorDisplay() {
    SetWindowDisplayedObserver(nullptr, nullptr);
    for (auto& [window, shown] : shown_)
        SDL_DestroyWindow(shown.window);
    shown_.clear();
    if (clipboard_ != nullptr)
        PasteboardRelease(clipboard_);
    SDL_StopTextInput();
    SDL_Quit();
}

void EditorDisplay::displayed(WindowRef window, void* self) { static_cast<EditorDisplay*>(self)->present(window); }

EditorDisplay::Shown* EditorDisplay::shownFor(WindowRef window) {
    auto found = shown_.find(window);
    if (found != shown_.end())
        return &found->second;
    followWindows();
    found = shown_.find(window);
    return found != shown_.end() ? &found->second : nullptr;
}

WindowRef EditorDisplay::windowOfSdl(Uint32 sdlWindowId) const {
    for (const auto& [window, shown] : shown_)
        if (SDL_GetWindowID(shown.window) == sdlWindowId)
            return window;
    return nullptr;
}

void EditorDisplay::followWindows() {
    // The main window first: the others are placed beside it.
    if (shown_.count(mainWindow_) == 0)
        showWindow(mainWindow_, 0, 0, Rect{});
    Rect mainContent{};
    GetWindowBounds(mainWindow_, kWindowContentRgn, &mainContent);
    int mainX = 0, mainY = 0;
    if (auto main = shown_.find(mainWindow_); main != shown_.end())
        SDL_GetWindowPosition(main->second.window, &mainX, &mainY);

    std::set<WindowRef> present;
    for (WindowRef window = GetWindowList(); window != nullptr; window = GetNextWindow(window)) {
        Rect content{};
        if (!IsWindowVisible(window) || GetWindowBounds(window, kWindowContentRgn, &content) != noErr ||
            width(content) <= 0 || height(content) <= 0)
            continue;
        present.insert(window);
        const bool isMain = window == mainWindow_;
        auto found = shown_.find(window);
        if (found == shown_.end()) {
            showWindow(window, mainX, mainY, mainContent);
            continue;
        }
        Shown& shown = found->second;
        if (sameRect(shown.bounds, content))
            continue;
        if (width(shown.bounds) != width(content) || height(shown.bounds) != height(content))
            SDL_SetWindowSize(shown.window, width(content), height(content));
        if (!isMain)
            SDL_SetWindowPosition(shown.window, mainX + content.left - mainContent.left,
                                  mainY + content.top - mainContent.top);
        shown.bounds = content;
    }
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (present.count(it->first) == 0) {
            SDL_DestroyWindow(it->second.window);
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
}

void EditorDisplay::showWindow(WindowRef window, int mainX, int mainY, const Rect& mainContent) {
    Rect content{};
    if (!IsWindowVisible(window) || GetWindowBounds(window, kWindowContentRgn, &content) != noErr ||
        width(content) <= 0 || height(content) <= 0)
        return;
    // The main window: decorated, placed by the desktop. Every other window:
    // borderless and kept above it, placed as it lies beside the main window.
    const bool isMain = window == mainWindow_;
    const Uint32 flags = isMain ? SDL_WINDOW_SHOWN
                                : SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
                                      SDL_WINDOW_POPUP_MENU;
    const int x = isMain ? SDL_WINDOWPOS_CENTERED : mainX + content.left - mainContent.left;
    const int y = isMain ? SDL_WINDOWPOS_CENTERED : mainY + content.top - mainContent.top;
    SDL_Window* made = SDL_CreateWindow(isMain ? title_.c_str() : "", x, y, width(content), height(content), flags);
    if (made == nullptr) {
        if (isMain)
            throw HostError(std::string("cannot open the editor's window (") + SDL_GetError() + ")");
        return; // a popup that cannot be shown stays hidden; the editor goes on
    }
    shown_[window] = Shown{made, content};
}

void EditorDisplay::present(WindowRef window) {
    Shown* shown = shownFor(window);
    if (shown == nullptr)
        return;
    const auto started = std::chrono::steady_clock::now();
    if (CopyWindowFramebuffer(window, &picture_) != noErr || picture_.empty())
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(shown->window);
    if (surface == nullptr)
        return;
    if (surface->w != picture_.width || surface->h != picture_.height) {
        SDL_SetWindowSize(shown->window, picture_.width, picture_.height);
        surface = SDL_GetWindowSurface(shown->window);
        if (surface == nullptr || surface->w != picture_.width || surface->h != picture_.height)
            return; // the desktop keeps another size for now; the next pass tries again
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    SDL_ConvertPixels(picture_.width, picture_.height, kFramebufferFormat, picture_.pixels.data(),
                      static_cast<int>(picture_.stride()), surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(shown->window);
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    ++presents_;
    totalPresentNs_ += ns;
    worstPresentNs_ = std::max(worstPresentNs_, ns);
}

void EditorDisplay::handleWindowEvent(const SDL_WindowEvent& event) {
    WindowRef window = windowOfSdl(event.windowID);
    if (window == nullptr)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        if (window == mainWindow_)
            closeRequested_ = true;
        else
            InjectCloseRequest(window);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        present(window);
        break;
    case SDL_WINDOWEVENT_MOVED:
        if (window == mainWindow_)
            for (auto& [other, shown] : shown_)
                shown.bounds = Rect{}; // placed anew beside the main window
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focusLost_ = false;
        if (!IsWindowActive(window))
            InjectActivation(window);
        if (GetUserFocusWindow() != window)
            InjectUserFocus(window);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focusLost_ = true;
        break;
    default:
        break;
    }
}

void EditorDisplay::followClipboard() {
    if (clipboard_ == nullptr)
        return;
    // Text the editor copied (the in-process clipboard changed by another client
    // than this one) goes to the desktop.
    const PasteboardSyncFlags flags = PasteboardSynchronize(clipboard_);
    if ((flags & kPasteboardModified) == 0 || (flags & kPasteboardClientIsOwner) != 0)
        return;
    ItemCount count = 0;
    if (PasteboardGetItemCount(clipboard_, &count) != noErr)
        return;
    for (ItemCount index = 1; index <= count; ++index) {
        PasteboardItemID item = nullptr;
        std::vector<unsigned char> data;
        if (PasteboardGetItemIdentifier(clipboard_, index, &item) != noErr ||
            PasteboardCopyItemFlavorData(clipboard_, item, kUtf8Text, &data) != noErr)
            continue;
        lastDesktopText_.assign(data.begin(), data.end());
        // A text with a NUL byte goes up to it (the desktop's text ends there).
        SDL_SetClipboardText(lastDesktopText_.c_str());
        return;
    }
}

void EditorDisplay::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            input_.flush();
            handleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            input_.handle(event, nullptr);
            break;
        case SDL_MOUSEMOTION:
            input_.flush();
            input_.handle(event, windowOfSdl(event.motion.windowID));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            input_.flush();
            input_.handle(event, windowOfSdl(event.button.windowID));
            break;
        case SDL_MOUSEWHEEL:
            input_.flush();
            input_.handle(event, windowOfSdl(event.wheel.windowID));
            break;
        case SDL_CLIPBOARDUPDATE:
            // Text another program copied is put on the in-process clipboard.
            if (clipboard_ != nullptr && SDL_HasClipboardText()) {
                char* text = SDL_GetClipboardText();
                if (text != nullptr && lastDesktopText_ != text) {
                    lastDesktopText_ = text;
                    if (PasteboardClear(clipboard_) == noErr)
                        PasteboardPutItemFlavor(clipboard_, kTextItem, kUtf8Text, lastDesktopText_.data(),
                                                lastDesktopText_.size(), kPasteboardFlavorNoFlags);
                    PasteboardSynchronize(clipboard_);
                }
                SDL_free(text);
            }
            break;
        default:
            break;
        }
    }
    input_.flush();
    // Focus gone to another program's window (not to one of the editor's): no
    // window of the editor is active any more.
    if (focusLost_) {
        focusLost_ = false;
        SDL_Window* focused = SDL_GetKeyboardFocus();
        if (focused == nullptr || windowOfSdl(SDL_GetWindowID(focused)) == nullptr)
            InjectActivation(nullptr);
    }
    followWindows();
    followClipboard();
}

} // namespace dthost
