#include "Core/System/CConsole.h"

#include <cstdio>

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
    if (NeedsClearLog.exchange(0))
        std::remove(fileName);
    std::FILE* file = std::fopen(fileName, "ab");
    if (!file)
        return;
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

void echoText(const char* text, const CString& context) {
    if (!text)
        text = "";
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
