/*
 * Checks OpenWebLink through a replaceable launcher: SetWebLinkLauncher installs recordLaunch and
 * returns the previous launcher, which the test restores at the end. Only http and https links,
 * with the scheme in any case, reach the launcher, each as the single argument to xdg-open; a
 * failing launcher turns into ioErr.
 */
#include "Platform/WebLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::vector<std::string>> Launched;

// Records the program, then argv up to its null terminator; argv[0] repeats the program name.
int recordLaunch(const char* file, char* const argv[]) {
    std::vector<std::string> call{file};
    for (char* const* a = argv; *a; ++a)
        call.push_back(*a);
    Launched.push_back(call);
    return 0;
}

int failLaunch(const char*, char* const[]) { return 2; }

TEST(WebLinks, OnlyHttpLinksReachTheOpenerAsOneArgument) {
    Launched.clear();
    const WebLinkLauncher previous = SetWebLinkLauncher(recordLaunch);
    EXPECT_EQ(OpenWebLink("https://example.com/a b?x=1&y=$(reboot)"), noErr);
    EXPECT_EQ(OpenWebLink("HTTP://example.com"), noErr);
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-h", "", "http:/x", "ftp://x",
                                "httpx://x", " https://x"})
        EXPECT_EQ(OpenWebLink(refused), paramErr) << refused;
    EXPECT_EQ(OpenWebLink(nullptr), paramErr);
    ASSERT_EQ(Launched.size(), 2u);
    EXPECT_EQ(Launched[0], (std::vector<std::string>{"xdg-open", "xdg-open", "https://example.com/a b?x=1&y=$(reboot)"}));
    EXPECT_EQ(Launched[1], (std::vector<std::string>{"xdg-open", "xdg-open", "HTTP://example.com"}));

    SetWebLinkLauncher(failLaunch);
    EXPECT_EQ(OpenWebLink("http://example.com"), ioErr);
    SetWebLinkLauncher(previous);
}

} // namespace
