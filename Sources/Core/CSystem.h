#pragma once
// Static platform services: text conversions, paths and the top-level error
// reporter.
#include "Core/CBuffer.h"
#include "Core/CString.h"

namespace kor {

class CSystem {
public:
    CSystem() = delete;

    // --- Error reporting ---

    // 1 at load, never changed: the top-level reporter hands chains to the error window.
    static int IsErrorWindowEnabled;

    // The top-level reporter: echoes the chain to the log, hands its texts to the
    // error window and frees the chain. A code of 0 writes nothing to the log.
    // The caller's variable keeps its value, which designates nothing afterwards.
    static void echoErrorCodeInfo(unsigned long& code);
    // The error window (title, explanatory text, details); shows nothing on this platform.
    static void showErrorMessage(const CString& title, const CString& text, const CString& details);

    // --- Text and paths ---

    // Replaces the buffer's contents with the UTF-8 form of the text followed by
    // one zero byte (counted in the capacity), ready to pass to the platform as a
    // C path. A character that cannot be converted (a surrogate, a value above
    // U+10FFFF, or a zero inside the text) becomes "_".
    static void convertStringToUTF8(const CString& text, CBuffer<unsigned char, 32, int, CBufferDefaultAllocator>& utf8);
    // Splits a path at its last "/" into the folder that holds it and its last
    // component. No "/": folder "." and the whole path as the name; the only "/"
    // first: folder "/".
    static void expandPath(const CString& path, CString& folder, CString& name);
};

} // namespace kor
