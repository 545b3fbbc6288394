#pragma once
// kor::CClipboard: text on the system clipboard. Text is put as UTF-16 units
// ("public.utf16-plain-text") and as UTF-8 ("public.utf8-plain-text", with its
// terminating zero byte); reading takes the first item that holds a text flavour,
// trying its flavours in order: UTF-16, UTF-8, then 8-bit plain text. Ill-formed
// UTF-16 or UTF-8 (a lone surrogate, a stray byte) reads as U+FFFD. Main thread
// only; no lock.
#include "Core/Text/CString.h"
#include "Platform/Pasteboard.h"

namespace kor {

class CClipboard {
public:
    CClipboard() = delete;

    // The system clipboard, made at first use and kept until the process ends.
    static PasteboardRef theClipboard;

    static void init();
    // Replaces the clipboard's contents with the text.
    static void setText(const CString& text);
    // The clipboard's text, or the empty string.
    static void getText(CString& text);
};

} // namespace kor
