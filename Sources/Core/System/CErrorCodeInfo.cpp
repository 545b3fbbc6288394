/*
 * Builds and prints error chains. createErrorCode appends an optional message line and a location
 * line to a chain, allocating a new one when the code is 0, and CErrorSource's passOn overloads
 * feed it their file name and context. echoLines prints a chain to the log, or to standard error
 * when no log is configured, and release and echoAndRelease free it.
 */
#include "Core/System/CErrorCodeInfo.h"

#include "Core/System/CConsole.h"

namespace kor {

namespace {

// The text of a message: without its "@korstr_..." id when it has one.
CString messageText(const CString& message) {
    // "@korstr_X Invalid %1" gives "Invalid %1"; a message that starts with "@" but holds no blank
    // is kept whole.
    if (message.charAt(0) == '@') {
        for (int i = 1; i < message.length(); ++i)
            if (message.charAt(i) == ' ')
                return message.substr(i + 1, -1);
    }
    return message;
}

} // namespace

unsigned long createErrorCode(unsigned long code, const CString& file, int line, const CString& context,
                              const CString& message, const CString& arg1, const CString& arg2, const CString& arg3,
                              const CString& arg4, const CString& arg5) {
    // A non-zero code is the chain itself, so the new lines are appended to it in place.
    CErrorCodeInfo* info = code ? CErrorCodeInfo::fromCode(code) : new CErrorCodeInfo;

    if (!message.empty()) {
        CArray<const CString*, 32> arguments;
        arguments.add(&arg1);
        arguments.add(&arg2);
        arguments.add(&arg3);
        arguments.add(&arg4);
        arguments.add(&arg5);
        info->lines.add() = messageText(message).substArgs(arguments);
    }

    CString& location = info->lines.add();
    location = file;
    location.append("( ");
    location.append(itos(line, 0, 10));
    if (context.empty()) {
        location.append(" )");
    } else {
        location.append(" ) // ");
        location.append(context);
    }
    return CErrorCodeInfo::toCode(info);
}

unsigned long CErrorSource::passOn(unsigned long code, int where) const {
    return createErrorCode(code, CString(m_name), where, context());
}

unsigned long CErrorSource::passOn(unsigned long code, CErrorMessage message, const CString& a1,
                                   const CString& a2, const CString& a3, const CString& a4,
                                   const CString& a5) const {
    return createErrorCode(code, CString(m_name), message.line, context(), CString(message.text), a1, a2, a3,
                           a4, a5);
}

void CErrorCodeInfo::echoLines() const {
    if (!CConsole::isConfigured()) {
        // Nobody would ever see the lines: the whole chain goes to standard error
        // instead, once per process.
        CString text;
        // Each line is ended by "\n" and the chain becomes one text, so a repeat is recognized as
        // the whole chain and not line by line.
        for (int i = 0; i < lines.getCount(); ++i) {
            text.append(lines[i]);
            text.append(CString("\n"));
        }
        CConsole::writeToStandardErrorOnce(text);
        return;
    }
    for (int i = 0; i < lines.getCount(); ++i) {
        const CString& line = lines[i];
        if (line.isWide())
            echoText(line.convertToASCII().c_str(), CString::EmptyString);
        else
            echoText(line.c_str(), CString::EmptyString);
    }
}

void CErrorCodeInfo::release(unsigned long code) {
    delete fromCode(code);
}

void CErrorCodeInfo::echoAndRelease(unsigned long code) {
    if (code == 0)
        return;
    // echoLines must run before release, because release deletes the chain that the code points
    // to.
    fromCode(code)->echoLines();
    release(code);
}

} // namespace kor
