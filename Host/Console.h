#pragma once
// dthost's own messages: errors, warnings and notes, each a line on standard
// error starting "dthost: ". With --quiet the plug-in's module is silenced by
// pointing the process's standard error elsewhere; dthost's messages then go to
// a copy of the original kept for them (see silenceStandardError).
#include <cstdio>
#include <string>

namespace dthost {

// Where dthost's messages go (standard error unless silenced).
std::FILE* messages();
// Points the process's standard error (so the module's log lines) at
// /dev/null; dthost's own messages keep the original.
void silenceStandardError();

// With --strict every warning ends the run: warn throws HostError instead.
void setStrict(bool strict);
void warn(const std::string& message);
// "dthost: " and the message (no prefix "warning").
void note(const std::string& message);

} // namespace dthost
