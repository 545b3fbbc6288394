/*
 * Tests the URL opener object. Its open-url event reads the url attribute, accepts only http and
 * https links, turns blanks into %20 and hands the link to the platform launcher as a single
 * argument. The fixture swaps in a recording launcher and restores the previous one afterwards, so
 * no program actually starts. open() sets the attribute when it is given one, then returns the
 * lines of the event's error chain.
 */
#include "UI/Window/CURLOpener.h"

#include "Platform/WebLinks.h"
#include "Support/RecordingConsole.h"
#include "Support/EditorTree.h"

#include <string>
#include <vector>

namespace {

// Global because a launcher is a plain function pointer with no user data. SetUp clears it before
// each test.
std::vector<std::vector<std::string>> Launched;

// argv is null-terminated. Each call is stored as its whole argument list, program name first.
int recordLaunch(const char*, char* const argv[]) {
    std::vector<std::string> call;
    for (char* const* a = argv; *a; ++a)
        call.push_back(*a);
    Launched.push_back(call);
    return 0;
}

// A nonzero status makes the opener report an error; see the last test.
int failLaunch(const char*, char* const[]) { return 2; }

class URLOpenerTest : public kortest::EditorTreeTest {
protected:
    void SetUp() override {
        EditorTreeTest::SetUp();
        kortest::registerClass<kor::CURLOpener>("ui:url-opener");
        opener = make<kor::CObject>(ui, "ui:url-opener", "link");
        // The launcher in place before the test is kept so TearDown can put it back.
        previous = SetWebLinkLauncher(recordLaunch);
        Launched.clear();
    }
    void TearDown() override {
        SetWebLinkLauncher(previous);
        EditorTreeTest::TearDown();
    }
    std::vector<std::string> open(const char* url) {
        if (url) {
            EXPECT_EQ(opener->setAttribute("url", url, true), 0u);
        }
        return kortest::takeChain(opener->runEvent("open-url"));
    }

    kor::CObject* opener = nullptr;
    WebLinkLauncher previous = nullptr;
};

TEST_F(URLOpenerTest, BlanksBecomePercentTwentyAndTheLinkIsOneArgument) {
    // An empty chain means success. The existing %20 is left as it is, and the query with & stays
    // whole inside the one argv entry.
    EXPECT_EQ(open("https://example.com/a b/c%20d?x=1&y=2"), std::vector<std::string>{});
    ASSERT_EQ(Launched.size(), 1u);
    EXPECT_EQ(Launched[0], (std::vector<std::string>{"xdg-open", "https://example.com/a%20b/c%20d?x=1&y=2"}));
}

TEST_F(URLOpenerTest, OtherSchemesAreRefusedAndNothingStarts) {
    const std::vector<std::string> lines = open("file:///etc/passwd");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Only http and https links can be opened ('file:///etc/passwd').");
    // The next two lines are context lines that start with the opener's source location. The
    // fourth line is not checked.
    EXPECT_EQ(lines[1].rfind("Sources/UI/Window/CURLOpener( ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Sources/UI/Window/CURLOpener( ", 0), 0u);
    EXPECT_EQ(lines[2].back(), ')'); // the event's own line has an empty context
    EXPECT_TRUE(Launched.empty());
}

TEST_F(URLOpenerTest, AMissingLinkIsLoggedAndRefused) {
    kortest::RecordingConsole console;
    const std::vector<std::string> lines = open(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Only http and https links can be opened ('').");
    // The missing attribute is logged to the console and read as empty, so the refusal message
    // quotes ''.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"attr not found: url (string) // ui.link"}));
    EXPECT_TRUE(Launched.empty());
}

TEST_F(URLOpenerTest, AnOpenerThatCannotStartIsReported) {
    SetWebLinkLauncher(failLaunch);
    const std::vector<std::string> lines = open("http://example.com");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unable to open link 'http://example.com' (error -36).");
}

} // namespace
