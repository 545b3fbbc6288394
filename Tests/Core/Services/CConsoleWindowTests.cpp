// The console window: the last 250 log lines, shown in a text control that its
// own thread disposes of with the window.
#include <gtest/gtest.h>

#include <string>

#include "Core/System/CConsole.h"
#include "Core/Services/CConsoleWindow.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"

using namespace kor;

namespace {

std::u16string units(const char* text) {
    std::u16string result;
    for (const char* p = text; *p; ++p)
        result.push_back(static_cast<unsigned char>(*p));
    return result;
}

TEST(ConsoleWindow, KeepsTheLast250Lines) {
    CConsoleWindow console(7);
    for (int i = 1; i <= 251; ++i)
        console.echo(CString(("line " + std::to_string(i)).c_str()));
    ASSERT_EQ(console.getLineCount(), 250);
    EXPECT_EQ(console.getLine(0), CString("line 2"));
    EXPECT_EQ(console.getLine(249), CString("line 251"));
    EXPECT_EQ(console.getValue(), 7);
    EXPECT_EQ(console.getName(), CString("console"));
}

TEST(ConsoleWindow, ShowsEveryLineEndedByACarriageReturnAndOneMore) {
    CConsoleWindow console(0);
    // Without a control the lines are kept and nothing is shown.
    console.echo(CString("a"));
    EXPECT_EQ(console.getLineCount(), 1);

    Rect bounds{0, 0, 100, 200};
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &window), noErr);
    ControlRef control = nullptr;
    ASSERT_EQ(CreateStaticTextControl(window, &bounds, nullptr, nullptr, &control), noErr);
    console.attachWindow(window, control);

    console.echo(CString("b"));
    EXPECT_EQ(console.getDisplayText(), CString("a\rb\r\r"));
    EXPECT_EQ(GetStaticTextForTesting(control), units("a\rb\r\r"));
    EXPECT_EQ(GetControlDrawCountForTesting(control), 1);

    // 8-bit characters above 127 reach the control unchanged.
    console.echo(CString("\xE9t\xE9"));
    EXPECT_EQ(GetStaticTextForTesting(control), units("a\rb\r\xE9t\xE9\r\r"));
    EXPECT_EQ(GetControlDrawCountForTesting(control), 2);

    // The thread owns the window: finishing it disposes of the control and the window.
    const int windows = GetLiveWindowCount();
    ASSERT_EQ(console.runThread(), 0u);
    console.signalUpdate();
    console.finishThread();
    EXPECT_EQ(GetLiveWindowCount(), windows - 1);
}

TEST(ConsoleWindow, ReceivesTheLogWhenInstalled) {
    CConsoleWindow console(0);
    CConsole* previous = CConsole::Console;
    CConsole::Console = &console;
    CConsole::writeToLog(CString("logged"));
    CConsole::Console = previous;
    ASSERT_EQ(console.getLineCount(), 1);
    EXPECT_EQ(console.getLine(0), CString("logged"));
}

TEST(ConsoleWindow, DestroyingItFinishesItsThread) {
    CConsoleWindow* console = new CConsoleWindow(0);
    ASSERT_EQ(console->runThread(), 0u);
    console->echo(CString("x"));
    delete console; // must not leave the thread running on freed state
}

} // namespace
