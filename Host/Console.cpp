/*
 * Keeps a module-wide message stream and strict flag. messages() falls back to stderr until
 * silenceStandardError has saved a duplicate of the original standard error and pointed descriptor
 * 2 at /dev/null; warnings and notes then go to that duplicate.
 */
#include "Host/Console.h"

#include "Host/HostError.h"

#include <fcntl.h>
#include <unistd.h>

namespace dthost {

namespace {

// Null until silenced; it is also the "already silenced" guard.
std::FILE* Messages = nullptr;
bool Strict = false;

} // namespace

std::FILE* messages() { return Messages != nullptr ? Messages : stderr; }

void silenceStandardError() {
    if (Messages != nullptr)
        return;
    // Flushed first so text buffered so far reaches the original standard error.
    std::fflush(stderr);
    // The lowest free descriptor of 3 or more, closed across exec.
    const int original = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // On any failure standard error is left as it was.
    if (original < 0 || null < 0) {
        if (original >= 0)
            close(original);
        if (null >= 0)
            close(null);
        return;
    }
    Messages = fdopen(original, "w");
    if (Messages == nullptr) {
        close(original);
        close(null);
        return;
    }
    dup2(null, STDERR_FILENO);
    close(null);
}

void setStrict(bool strict) { Strict = strict; }

void warn(const std::string& message) {
    if (Strict)
        throw HostError(message + " (--strict)");
    std::fprintf(messages(), "dthost: warning: %s\n", message.c_str());
    std::fflush(messages());
}

void note(const std::string& message) {
    std::fprintf(messages(), "dthost: %s\n", message.c_str());
    std::fflush(messages());
}

} // namespace dthost
