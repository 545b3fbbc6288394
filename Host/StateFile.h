#pragma once
// The host's state files: a plug-in's class-info dictionary as text, so that a
// state can be read, compared and kept under version control.
//
//   dthost-state 1
//   "data" data 12
//     010000000000000000000000
//   "manufacturer" int 1265790068
//   "name" string "Untitled"
//
// The first line names the format and its version. Each further line is one entry
// of the dictionary: its key as a quoted string, a type and the value:
//   int N          a whole number (64-bit)
//   real X         a floating-point number (written with 17 significant digits)
//   string "..."   text in UTF-8; \" \\ \n \t and \xHH escapes
//   data N         N bytes, given as hexadecimal digits on the following lines
//                  (indented, up to 32 bytes a line)
//   dict N         a dictionary of N entries, on the following lines
//   array N        an array of N values: lines of a type and a value, no key
// Keys are written in byte order, so equal states give equal files. Lines that
// start with "#" are comments; indentation is free.
#include "Platform/CoreFoundation.h"

#include <string>

namespace dthost {

// The text of a dictionary; throws HostError for a value of a kind it cannot hold.
std::string formatState(CFDictionaryRef state);
// A new dictionary (the caller releases it) from text; a bad line throws HostError
// with "PATH:LINE: what is wrong".
CFDictionaryRef parseState(const std::string& text, const std::string& path);

void writeStateFile(const std::string& path, CFDictionaryRef state);
CFDictionaryRef readStateFile(const std::string& path);

} // namespace dthost
