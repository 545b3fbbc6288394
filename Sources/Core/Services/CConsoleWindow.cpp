/*
 * Keeps up to 250 log lines under the critical region m_sync and mirrors them into an attached
 * text control. echo appends a line, drops the oldest one when over the limit and redraws the
 * whole text. execute, the thread body, waits for update signals and then disposes of the control
 * and the window under the same region. The destructor finishes the thread before the lines and
 * the region are freed.
 */
#include "Core/Services/CConsoleWindow.h"

#include "Platform/CoreFoundation.h"

namespace kor {

CConsoleWindow::CConsoleWindow(int value) : CThread(CString("console")), m_value(value) {
    MPCreateCriticalRegion(&m_sync);
}

CConsoleWindow::~CConsoleWindow() {
    // The thread body uses the lines and the region: it must be over before they go.
    finishThread();
    // Lines are removed from the end one at a time, and then the buffer's storage is released.
    while (m_lines.getCount() > 0)
        m_lines.removeAt(m_lines.getCount() - 1);
    m_lines.getBuffer().realloc(0);
    MPDeleteCriticalRegion(m_sync);
    m_sync = nullptr;
}

CString CConsoleWindow::buildDisplayText() const {
    CString text;
    for (int i = 0; i < m_lines.getCount(); ++i) {
        text.append(m_lines[i]);
        // With the lines "a" and "b", the text is "a\rb\r\r".
        text.append("\r");
    }
    text.append("\r");
    return text;
}

void CConsoleWindow::echo(const CString& line) {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    m_lines.add(line);
    // Each add adds one line, so one removal is enough: 251 lines go back to 250.
    if (m_lines.getCount() > kMaxLines)
        m_lines.removeAt(0);
    if (m_textControl != nullptr) {
        // The control shows 8-bit text in the application's encoding.
        const CString text = buildDisplayText().convertToASCII();
        CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.c_str()),
                                                     text.length(), GetApplicationTextEncoding(), false);
        if (string != nullptr) {
            SetControlData(m_textControl, kControlEntireControl, kControlStaticTextCFStringTag, sizeof(CFStringRef),
                           &string);
            // The control is given the string before it is released here.
            CFRelease(string);
            Draw1Control(m_textControl);
        }
    }
    MPExitCriticalRegion(m_sync);
}

unsigned long CConsoleWindow::execute() {
    // Waits for an echo in progress.
    MPEnterCriticalRegion(m_sync, kDurationForever);
    MPExitCriticalRegion(m_sync);
    while (waitForUpdate()) {
    }
    // Disposal happens under the region and the fields are nulled, so a later echo finds no
    // control and skips drawing.
    MPEnterCriticalRegion(m_sync, kDurationForever);
    if (m_textControl != nullptr)
        DisposeControl(m_textControl);
    m_textControl = nullptr;
    if (m_window != nullptr)
        DisposeWindow(m_window);
    m_window = nullptr;
    MPExitCriticalRegion(m_sync);
    return 0;
}

void CConsoleWindow::attachWindow(WindowRef window, ControlRef textControl) {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    m_window = window;
    m_textControl = textControl;
    MPExitCriticalRegion(m_sync);
}

int CConsoleWindow::getLineCount() {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    const int count = m_lines.getCount();
    MPExitCriticalRegion(m_sync);
    return count;
}

CString CConsoleWindow::getLine(int index) {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    // An index out of range gives the empty string.
    const CString line = index >= 0 && index < m_lines.getCount() ? m_lines[index] : CString();
    MPExitCriticalRegion(m_sync);
    return line;
}

CString CConsoleWindow::getDisplayText() {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    const CString text = buildDisplayText();
    MPExitCriticalRegion(m_sync);
    return text;
}

} // namespace kor
