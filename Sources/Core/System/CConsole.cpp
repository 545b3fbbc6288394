/*
 * Sends log lines to an installed console and to an appended log file, and sends error texts to
 * standard error at most once each. writeToLog does both writes for each line, and echoText
 * formats a text and an optional context into this thread's echo buffers before handing the result
 * to writeToLog. The standard error path keeps a fixed table of hashes of the texts already shown,
 * guarded by one mutex, and stops after a fixed number of distinct texts.
 */
#include "Core/System/CConsole.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace kor {

CConsole* CConsole::Console = nullptr;
const char* CConsole::LogFileName = "";
std::atomic<int> CConsole::NeedsClearLog{1};

thread_local char EchoStrBuf1[kEchoStrBuf1Size];
thread_local char EchoStrBuf2[kEchoStrBuf2Size];

CConsole::~CConsole() = default;

void CConsole::writeToLog(const CString& line) {
    if (Console)
        Console->echo(line);

    const char* fileName = LogFileName;
    if (!fileName || !fileName[0])
        return;
    // exchange returns the old value and leaves 0, so only the first writer after load removes the
    // file, even when two threads write their first lines at once.
    if (NeedsClearLog.exchange(0))
        std::remove(fileName);
    std::FILE* file = std::fopen(fileName, "ab");
    if (!file)
        return;
    // A wide line is narrowed, so the file only ever receives 8-bit text.
    if (line.isWide()) {
        const CString narrow = line.convertToASCII();
        std::fwrite(narrow.c_str(), 1, static_cast<size_t>(narrow.length()), file);
    } else {
        std::fwrite(line.c_str(), 1, static_cast<size_t>(line.length()), file);
    }
    std::fputc(LineTerminator, file);
    std::fclose(file);
}

void CConsole::writeToLogSafe(const char* text) {
    if (Console)
        Console->echo(CString(text));
}

bool CConsole::isConfigured() {
    const char* fileName = LogFileName;
    return Console != nullptr || (fileName && fileName[0]);
}

namespace {

// The texts already written to standard error, by a 64-bit hash (FNV-1a), in a
// fixed table: echoing an error never allocates for this.
std::mutex StandardErrorLock;
uint64_t StandardErrorTexts[CConsole::kMaxStandardErrorTexts];
int StandardErrorTextCount = 0;

uint64_t hashText(const char* text, size_t length) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

void CConsole::writeToStandardErrorOnce(const CString& text) {
    const CString narrow = text.isWide() ? text.convertToASCII() : CString();
    const CString& bytes = text.isWide() ? narrow : text;
    const size_t length = static_cast<size_t>(bytes.length());
    const uint64_t hash = hashText(bytes.c_str(), length);

    // The hash is taken before locking; the table and the count are read and changed only under
    // the lock.
    std::lock_guard<std::mutex> hold(StandardErrorLock);
    // A count above the limit means the closing notice has already been written.
    if (StandardErrorTextCount > kMaxStandardErrorTexts)
        return;
    for (int i = 0; i < StandardErrorTextCount; ++i)
        if (StandardErrorTexts[i] == hash)
            return;
    // Once the limit is reached, the notice is written once and the count passes the limit, so
    // every later call returns at the check above.
    if (StandardErrorTextCount == kMaxStandardErrorTexts) {
        ++StandardErrorTextCount;
        std::fputs("Further errors are not shown.\n", stderr);
        return;
    }
    StandardErrorTexts[StandardErrorTextCount++] = hash;
    std::fwrite(bytes.c_str(), 1, length, stderr);
    std::fflush(stderr);
}

void echoText(const char* text, const CString& context) {
    // The line would go nowhere: format nothing.
    if (!CConsole::isConfigured())
        return;
    if (!text)
        text = "";
    // A caller may already have formatted into EchoStrBuf1, and snprintf must not copy a buffer
    // onto itself, because the source and the destination would overlap.
    if (text != EchoStrBuf1)
        std::snprintf(EchoStrBuf1, sizeof EchoStrBuf1, "%s", text);
    if (context.empty()) {
        CConsole::writeToLog(CString(EchoStrBuf1));
        return;
    }
    if (context.isWide())
        std::snprintf(EchoStrBuf2, sizeof EchoStrBuf2, "%s // %s", EchoStrBuf1, context.convertToASCII().c_str());
    else
        std::snprintf(EchoStrBuf2, sizeof EchoStrBuf2, "%s // %s", EchoStrBuf1, context.c_str());
    CConsole::writeToLog(CString(EchoStrBuf2));
}

unsigned long openConsole() {
    return 0;
}

void closeConsole() {}

} // namespace kor
