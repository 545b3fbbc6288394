/*
 * Checks the link's scheme, builds an argument vector for xdg-open and runs it through the atomic
 * launcher pointer. By default the launcher spawns the program and waits for it to end.
 */
#include "Platform/WebLinks.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

int spawnAndWait(const char* file, char* const argv[]) {
    pid_t child = 0;
    const int started = posix_spawnp(&child, file, nullptr, nullptr, argv, environ);
    if (started != 0)
        return started;
    int status = 0;
    // The wait is retried when a signal interrupts it. The child's exit status is collected but
    // not examined.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

std::atomic<WebLinkLauncher> Launcher{&spawnAndWait};

bool startsWithNoCase(const char* text, const char* prefix) {
    // Only the text is folded to lower case, so the prefix must be lower case. Text shorter than
    // the prefix fails at its terminator.
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *prefix)
            return false;
    }
    return true;
}

} // namespace

bool IsOpenableWebLink(const char* url) {
    return url && (startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://"));
}

OSStatus OpenWebLink(const char* url) {
    if (!IsOpenableWebLink(url))
        return paramErr;
    // posix_spawnp takes non-const argument pointers, hence the writable array and the cast on
    // url.
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    return Launcher.load()(program, argv) == 0 ? OSStatus(noErr) : OSStatus(ioErr);
}

WebLinkLauncher SetWebLinkLauncher(WebLinkLauncher launcher) {
    return Launcher.exchange(launcher ? launcher : &spawnAndWait);
}
