#pragma once
// The one way dthost fails: a message for the user and the exit status. Every
// failure is found on the main thread and ends the run with this error, before any
// file is written (files are written last, each through a temporary file).
#include "Platform/MacTypes.h"

#include <stdexcept>
#include <string>

namespace dthost {

enum ExitStatus : int { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message, int status = kExitFailure)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A usage error: the command line itself is wrong (exit status 2).
inline HostError usageError(const std::string& message) { return HostError(message, kExitUsage); }

// "-10868 format not supported": a plug-in result code with its name.
std::string describeResult(OSStatus result);
// Throws "what: <code> <name>" for any result but noErr.
void check(OSStatus result, const std::string& what);

} // namespace dthost
