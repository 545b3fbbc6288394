#pragma once
// Error codes. Every fallible operation returns an unsigned error code as wide as
// a pointer: 0 for success, otherwise the address of the CErrorCodeInfo that
// holds a chain of text lines. The innermost failure adds the first lines; each
// level that passes the failure up adds its own location line. Whoever holds a
// non-zero code owns the chain until it is echoed to the log and freed
// (CSystem::echoErrorCodeInfo, or echoLines followed by release).
#include "Core/Foundation/CArray.h"
#include "Core/Text/CString.h"

namespace kor {

// A chain of error lines. Plain structure from the system heap (plain new and
// delete), never from the pools; its lines come from the pools.
struct CErrorCodeInfo {
    // Lines in the order they were added, the innermost failure first. Eight
    // entries are held inline.
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> lines;

    // Writes every line, in order, as one log line each (CConsole::writeToLog).
    // With neither a console nor a log file the chain goes to standard error
    // instead, the first time this process echoes that same chain.
    void echoLines() const;

    // The chain that a non-zero code designates.
    static CErrorCodeInfo* fromCode(unsigned long code) { return reinterpret_cast<CErrorCodeInfo*>(code); }
    static unsigned long toCode(CErrorCodeInfo* info) { return reinterpret_cast<unsigned long>(info); }
    // Frees the chain of a code (its lines, from the last to the first, then the
    // chain itself); 0 is ignored. The code designates nothing afterwards.
    static void release(unsigned long code);
};

static_assert(sizeof(unsigned long) == sizeof(void*), "error codes hold a pointer");

// Appends to the chain `code` (a new chain when code is 0) the message line, when
// `message` is not empty, and then the location line; returns the chain's code,
// never 0.
// - Message line: `message` with "%1" .. "%5" replaced by arg1 .. arg5. A message
//   that begins with "@" and holds a blank carries an id: only the text after the
//   first blank is used.
// - Location line: `file` exactly as given, "( ", the decimal `line`, then " )",
//   or " ) // " and `context` when the context (the reporting object's path) is
//   not empty.
// Raising an error: createErrorCode(0, __FILE__, __LINE__, path, "@korstr_... text %1", arg).
// Passing one up: return createErrorCode(err, __FILE__, __LINE__);
unsigned long createErrorCode(unsigned long code, const CString& file, int line,
                              const CString& context = CString::EmptyString,
                              const CString& message = CString::EmptyString,
                              const CString& arg1 = CString::EmptyString, const CString& arg2 = CString::EmptyString,
                              const CString& arg3 = CString::EmptyString, const CString& arg4 = CString::EmptyString,
                              const CString& arg5 = CString::EmptyString);

} // namespace kor
