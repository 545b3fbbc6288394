#pragma once
// Opens a web link in the user's browser: "xdg-open" is started through
// posix_spawnp with the link as its one argument, never through a shell, and the
// call waits until it has ended (xdg-open hands the link over and returns). Only
// links whose scheme is http or https (in any letter case) followed by "://" are
// opened; any other text is refused with paramErr and nothing is started.
#include "Platform/MacTypes.h"

// Starts `file` (looked up in PATH) with the argument vector `argv` (argv[0] is
// the file, null-terminated) and waits for it; 0 or an errno value.
typedef int (*WebLinkLauncher)(const char* file, char* const argv[]);

// noErr once the opener has run (its exit status is not reported); paramErr for a
// refused link; ioErr when it could not be started.
OSStatus OpenWebLink(const char* url);
// Whether OpenWebLink accepts the link.
bool IsOpenableWebLink(const char* url);

// Replaces the launcher (tests record the argument vector instead of starting a
// process); null restores the posix_spawnp launcher. Returns the previous one.
WebLinkLauncher SetWebLinkLauncher(WebLinkLauncher launcher);
