#pragma once
// Error-chain helpers shared by the object model's sources: a line with the
// source position and an object's full name, with or without a message.
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

// Adds a line (this file, this line, the object's full name) to the chain of code;
// 0 starts a new chain.
#define KOR_OBJECT_LINE(code, fullName)                                                                      \
    ::kor::createErrorCode((code), ::kor::CString(__FILE_NAME__), __LINE__, (fullName),                      \
                           ::kor::CString::EmptyString, ::kor::CString::EmptyString,                         \
                           ::kor::CString::EmptyString, ::kor::CString::EmptyString,                         \
                           ::kor::CString::EmptyString, ::kor::CString::EmptyString)

// Starts a new chain with a message and up to three arguments.
#define KOR_OBJECT_ERROR(fullName, message, a1, a2, a3)                                                      \
    ::kor::createErrorCode(0, ::kor::CString(__FILE_NAME__), __LINE__, (fullName), ::kor::CString(message),  \
                           (a1), (a2), (a3), ::kor::CString::EmptyString, ::kor::CString::EmptyString)
