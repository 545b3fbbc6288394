#pragma once
// Error codes. Every fallible operation returns an unsigned error code as wide as
// a pointer: 0 for success, otherwise the address of the CErrorCodeInfo that
// holds a chain of text lines. The innermost failure adds the first lines; each
// level that passes the failure up adds its own location line. Whoever holds a
// non-zero code owns the chain until it is echoed to the log and freed
// (CSystem::echoErrorCodeInfo, or echoLines followed by release).
//
// How a source file reports errors (every .cpp file that adds lines does this):
//
//   #include "Core/System/CErrorCodeInfo.h"
//   KOR_ERROR_SOURCE("Sources/Core/CFileReader")   // once, after the includes
//
//   if (unsigned long err = stream.read(buffer, count))
//       return thisSource.passOn(err);                            // pass a failure on
//   if (size > kLimit)
//       return thisSource.raise("@korstr_CFileReader_read_TooLarge File '%1' is too "
//                               "large (%2 bytes).", path, itos(size));   // raise one
//   return thisSource.at(m_fullName).passOn(err);    // an object adds its path
//
// The location name: the name under which the product's own texts know the file
// ("Sources/Audio/CAudioParamStorage", "Sources/Core/Application"); for a file
// they do not name, its path without the extension as it is written without our
// area folders: Sources/Core/<file>, Sources/Audio/<file>, Sources/UI/<file>, or
// one of the folders the product's names carry (Sources/Audio/Converters,
// Filters, Processes, Kernels; Sources/UI/Controls). The name does not follow a
// file into another folder: the lines that logs and tests compare stay the same.
// Template code in a header cannot use the macro (it would take the includer's
// name); it names a constant of its own (CObject::HeaderSource).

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
    // Writes the chain of a code to the log (echoLines) and frees it, for a
    // failure that the caller goes on after; 0 is ignored.
    static void echoAndRelease(unsigned long code);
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
// Sources report through CErrorSource (below) rather than calling this directly.
unsigned long createErrorCode(unsigned long code, const CString& file, int line,
                              const CString& context = CString::EmptyString,
                              const CString& message = CString::EmptyString,
                              const CString& arg1 = CString::EmptyString, const CString& arg2 = CString::EmptyString,
                              const CString& arg3 = CString::EmptyString, const CString& arg4 = CString::EmptyString,
                              const CString& arg5 = CString::EmptyString);

// A message text ("@korstr_<id> text with %1 .. %5") and the source line that
// raises it: built where the text is passed, so that line is the caller's.
struct CErrorMessage {
    // __builtin_LINE() as a default argument is evaluated at the call site (on
    // both compilers we build with; clang 14 with libstdc++ has no usable
    // std::source_location).
    CErrorMessage(const char* message, int where = __builtin_LINE()) : text(message), line(where) {}

    const char* text;
    int line;
};

// The location name of one source file and its two ways of adding to a chain.
// Declared once a file with KOR_ERROR_SOURCE; every location line it adds reads
// "<name>( <line> )", or "<name>( <line> ) // <context>" when at() gave a context.
class CErrorSource {
public:
    constexpr explicit CErrorSource(const char* name) : m_name(name) {}

    const char* name() const { return m_name; }

    // The same source with a context (by convention the reporting object's full
    // path) on its location lines. The context is referenced, not copied: use the
    // result within the expression that calls at().
    [[nodiscard]] CErrorSource at(const CString& context) const { return CErrorSource(m_name, &context); }

    // Passes a failure on: adds this file's location line for the calling line to
    // the chain of code (0 starts a chain holding only that line); returns the
    // chain's code. With a message, the message line (its %1 .. %5 replaced by
    // a1 .. a5) comes before the location line: the level explains what it was
    // doing.
    unsigned long passOn(unsigned long code, int where = __builtin_LINE()) const;
    unsigned long passOn(unsigned long code, CErrorMessage message, const CString& a1 = CString::EmptyString,
                         const CString& a2 = CString::EmptyString, const CString& a3 = CString::EmptyString,
                         const CString& a4 = CString::EmptyString,
                         const CString& a5 = CString::EmptyString) const;

    // Raises a failure: a new chain holding the message line (its %1 .. %5
    // replaced by a1 .. a5) and this file's location line for the calling line.
    unsigned long raise(CErrorMessage message, const CString& a1 = CString::EmptyString,
                        const CString& a2 = CString::EmptyString, const CString& a3 = CString::EmptyString,
                        const CString& a4 = CString::EmptyString,
                        const CString& a5 = CString::EmptyString) const {
        return passOn(0, message, a1, a2, a3, a4, a5);
    }

private:
    constexpr CErrorSource(const char* name, const CString* context) : m_name(name), m_context(context) {}

    const CString& context() const { return m_context ? *m_context : CString::EmptyString; }

    const char* m_name;
    const CString* m_context = nullptr;
};

} // namespace kor

// Declares the location name of this source file as `thisSource` (file-local).
#define KOR_ERROR_SOURCE(name)                                                                               \
    namespace {                                                                                              \
    [[maybe_unused]] constexpr ::kor::CErrorSource thisSource{name};                                         \
    }
