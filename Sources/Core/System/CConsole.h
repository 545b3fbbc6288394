#pragma once
// The log: one line per call, to an optional console and an optional log file.
// This product installs no console and names no log file; so that failures are
// not lost then, error chains go to standard error instead (the host's console),
// each distinct one once per process (CErrorCodeInfo::echoLines). Other log lines
// go nowhere without a console or a file.
#include <atomic>

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace kor {

// A console that shows log lines; installed in CConsole::Console.
class CConsole : public CCheckedObject {
public:
    virtual ~CConsole();
    virtual void echo(const CString& line) = 0;

    // Writes one line to the console (when installed) and to the log file (when
    // named). The first file write after load deletes the old file; every line
    // opens, appends and closes the file. Never fails: a file that cannot be
    // opened is skipped for that line.
    static void writeToLog(const CString& line);
    // Writes the text to the console only (when installed); never touches the file.
    static void writeToLogSafe(const char* text);

    // Whether log lines have somewhere to go: an installed console or a named log file.
    static bool isConfigured();
    // Writes text (lines ended by LineTerminator) to standard error in one piece,
    // unless this process has written the same text there before, so that a
    // failure that repeats cannot flood the host's console. After
    // kMaxStandardErrorTexts distinct texts one last line says that further
    // errors are not shown, and nothing more is written.
    static void writeToStandardErrorOnce(const CString& text);
    static constexpr int kMaxStandardErrorTexts = 256;

    // The installed console; null unless something installs one.
    static CConsole* Console;
    // The log file's path as an 8-bit C string; empty disables the file.
    static const char* LogFileName;
    // 1 at load: the next file write first deletes the existing log file.
    // Atomic so that lines written from two threads clear the file only once.
    static std::atomic<int> NeedsClearLog;
    // Written after every line in the file.
    static constexpr char LineTerminator = '\n';
};

// Echo buffers: a text is copied or formatted (snprintf, cut to fit) into
// EchoStrBuf1 before it is echoed; the text combined with a context by
// "%s // %s" goes to EchoStrBuf2. Each thread has its own pair, so echoes from
// different threads never share a buffer.
constexpr int kEchoStrBuf1Size = 1024;
constexpr int kEchoStrBuf2Size = 2048;
extern thread_local char EchoStrBuf1[kEchoStrBuf1Size];
extern thread_local char EchoStrBuf2[kEchoStrBuf2Size];

// The echo of a text with a context: the text is placed in EchoStrBuf1 (it may
// already be there, formatted by the caller); with an empty context that text is
// written to the log, otherwise "%s // %s" with the text and the context (narrowed
// to 8 bits) is formatted into EchoStrBuf2 and that is written. Texts longer than
// the buffers are cut at 1023 and 2047 bytes. With neither a console nor a log
// file configured it returns at once: nothing is formatted or allocated.
void echoText(const char* text, const CString& context);

// Hook that installs a console: on this platform it installs nothing and returns 0.
unsigned long openConsole();
// Hook that removes the console: nothing to do on this platform.
void closeConsole();

} // namespace kor
