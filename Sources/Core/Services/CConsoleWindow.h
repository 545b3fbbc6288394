#pragma once
// kor::CConsoleWindow, a console that keeps the last 250 log lines and shows them
// in a text control of a window, with a thread of its own that owns the window.
// Nothing in this product installs one (openConsole installs nothing); the class
// is complete all the same. The window and its control are attached from outside.
#include "Core/Foundation/CArray.h"
#include "Core/System/CConsole.h"
#include "Core/Text/CString.h"
#include "Core/System/CThread.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CConsoleWindow : public CConsole, public CThread {
public:
    // The most lines kept; the oldest goes first.
    static constexpr int kMaxLines = 250;

    // Builds the thread base named "console" and keeps the value given; makes no
    // window and starts no thread.
    explicit CConsoleWindow(int value);
    // Finishes the thread when it still runs, then frees the lines.
    ~CConsoleWindow() override;

    // Both bases come from the pools; one form of new and delete.
    using CConsole::operator new;
    using CConsole::operator delete;

    // Keeps the line and shows every kept line in the text control, when one is attached.
    void echo(const CString& line) override;
    // The thread body: waits for update signals until it is asked to finish, then
    // disposes of the control and the window. Returns 0.
    unsigned long execute() override;

    // Gives the console its window and text control; the thread body disposes of them.
    void attachWindow(WindowRef window, ControlRef textControl);

    int getLineCount();
    CString getLine(int index);
    // Every kept line followed by a carriage return, then one more.
    CString getDisplayText();
    int getValue() const { return m_value; }

private:
    CString buildDisplayText() const;

    WindowRef m_window = nullptr;
    ControlRef m_textControl = nullptr;
    int m_value;
    MPCriticalRegionID m_sync = nullptr;
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> m_lines;
};

} // namespace kor
