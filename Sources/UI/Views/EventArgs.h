#pragma once
// Reading the attribute map of an event without changing it: a key that is
// missing, or a value that does not convert, reads as the given default (0, false,
// 0.0 or the empty string when none is given; indexing the map would insert the key).
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Text/CString.h"

namespace kor {

inline bool argBool(const CMap<CString, CAttribute>& args, const char* key, bool otherwise = false) {
    const auto* node = args.findNode(CString(key));
    bool value = false;
    return node != nullptr && node->value.getBool(value) ? value : otherwise;
}

inline int argInt(const CMap<CString, CAttribute>& args, const char* key, int otherwise = 0) {
    const auto* node = args.findNode(CString(key));
    int value = 0;
    return node != nullptr && node->value.getInt(value) ? value : otherwise;
}

inline double argDouble(const CMap<CString, CAttribute>& args, const char* key, double otherwise = 0.0) {
    const auto* node = args.findNode(CString(key));
    double value = 0.0;
    return node != nullptr && node->value.getDouble(value) ? value : otherwise;
}

inline CString argString(const CMap<CString, CAttribute>& args, const char* key) {
    const auto* node = args.findNode(CString(key));
    const CString* text = node != nullptr ? node->value.getString() : nullptr;
    return text != nullptr ? *text : CString();
}

} // namespace kor
