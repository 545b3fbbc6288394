#pragma once
// Static platform services: text conversions, folders and paths, custom window
// events, notices and the top-level error reporter.
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Text/CString.h"
#include "Platform/CarbonEvents.h"
#include "Platform/FileManager.h"
#include "Platform/MacWindows.h"

#include <string>

namespace kor {

class CSystem {
public:
    CSystem() = delete;

    // The record type of collectFiles' result; this platform gathers nothing.
    struct CDirectoryElement {};

    // The full file path of the loaded module; nothing assigns it, so it stays empty.
    static CString AppModuleName;
    // The module's folder, ending in "/"; set only by init, from AppModuleName.
    static CString AppModulePath;

    // Called once by the start-up: AppModulePath becomes AppModuleName up to and
    // including its last "/" (unchanged when the name is empty or has no "/").
    static void init();

    // --- Error reporting ---

    // 1 at load, never changed: the top-level reporter hands chains to the error window.
    static int IsErrorWindowEnabled;

    // The top-level reporter: echoes the chain to the log, hands its texts to the
    // error window and frees the chain. A code of 0 writes nothing to the log.
    // The caller's code is 0 afterwards.
    static void echoErrorCodeInfo(unsigned long& code);
    // The error window (title, explanatory text, details); shows nothing on this platform.
    static void showErrorMessage(const CString& title, const CString& text, const CString& details);

    // --- Text and paths ---

    // Replaces the buffer's contents with the UTF-8 form of the text followed by
    // one zero byte (counted in the capacity), ready to pass to the platform as a
    // C path. A character that cannot be converted (a surrogate, a value above
    // U+10FFFF, or a zero inside the text) becomes "_".
    static void convertStringToUTF8(const CString& text, CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& utf8);
    // Decodes bytes that come from the platform as UTF-8: a lead byte 110xxxxx
    // takes one more byte, 1110xxxx two, 11110xxx three, each giving its low 6
    // bits whatever its high bits are; a sequence cut off by the end ends the
    // text; any other byte (a stray 10xxxxxx, 0xF8 to 0xFF) is skipped. A zero
    // byte is a character like any other. A character above 255 makes the text
    // 32-bit.
    static void convertUTF8ToString(const unsigned char* bytes, int count, CString& text);
    // The text as UTF-16 units: one unit per character below U+10000, a surrogate
    // pair above; a character above U+10FFFF becomes "_".
    static void convertStringToUTF16(const CString& text, std::u16string& units);
    // UTF-16 units back to text, one character per unit; a high surrogate
    // followed by a low one gives one character. A unit above 255 makes the text
    // 32-bit.
    static void convertUTF16ToString(const char16_t* units, int count, CString& text);

    // The path of a file-system reference: true with the path set, false with
    // the string untouched (also for a path of 1024 bytes or more).
    static bool convertFSRefToPath(const FSRef& ref, CString& path);
    // True when the path names an existing folder.
    static bool isFolderExists(const CString& path);
    // Makes every missing folder of the path ("/" and "\" both separate); true
    // when all of them exist afterwards. Stops at the first folder it cannot make
    // and leaves those made so far. A relative path starts at the current folder.
    static bool createFolder(const CString& path);
    // Splits a path into the folder that holds its last component and that
    // component. No "/" (or an empty path): folder "." and the whole path; the
    // last "/" first: folder "/"; a trailing "/" names the folder before it
    // (/a/b/ gives /a and b; b/ gives . and b; /b/ gives / and b). The folder
    // never keeps a trailing "/" except the root.
    static void expandPath(const CString& path, CString& folder, CString& name);
    // The process's current folder as an absolute path, or the empty string.
    static CString getCurrentFolder();
    // The absolute path of a name: a relative name is put after the current
    // folder and "/"; then "/./" becomes "/" and each "../" removes the component
    // before it (never climbing above the root). A final "." or ".." stays.
    static CString getFullFileName(const CString& name);
    // Gathers nothing on this platform; always 0. The flags have no effect.
    static unsigned long collectFiles(const CString& folder, bool recursive, bool includeFolders,
                                      CStructArray<CDirectoryElement, 32>& elements);

    // --- Events and notices ---

    // Posts a custom event that carries one 32-bit value (parameter name, type
    // "magn") to the window's own handlers, through the main event queue at high
    // priority. Callable from any thread; the handlers run on the main thread.
    static unsigned long sendEvent(WindowRef window, unsigned long eventClass, unsigned long eventKind,
                                   unsigned long paramName, unsigned long value);
    // A notice box with one button; caution selects the caution level, else note.
    static void showMessage(const CString& title, const CString& text, bool caution);
    // A box with two buttons; true when the user chose the default one.
    static bool showConfirmation(const CString& title, const CString& text, const CString& defaultButton,
                                 const CString& alternateButton);
};

// Carbon handler of the error window: hands every event on to the next handler and
// returns its result. Nothing installs it on this platform (the error window shows
// nothing here), but it stays available to a window that wants it.
OSStatus ErrorWindow_MainWndProc(EventHandlerCallRef callRef, EventRef event, void* userData);

} // namespace kor
