/*
 * Checks error chains designated by an unsigned long code. createErrorCode starts a chain from 0
 * or extends the given one: it adds an optional message line, with its "@korstr_" word dropped and
 * its %n arguments filled in, then a "file( line )" location line that ends with " // context"
 * when a context is given. The tests read the lines through CErrorCodeInfo::fromCode and free each
 * chain with release, or use CSystem::echoErrorCodeInfo, which echoes the chain and frees it. The
 * tests after KOR_ERROR_SOURCE use thisSource, whose raise, passOn and at add location lines
 * naming the declared source and the calling line. The LogTest fixture points CConsole at a
 * recording console and restores its statics afterwards, which the echoText, per-thread buffer and
 * log-file tests rely on.
 */
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "Support/WideText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using kor::CConsole;
using kor::CErrorCodeInfo;
using kor::createErrorCode;
using kor::CString;
using kortest::wide;

// The text of a line as bytes: 8-bit characters as they are, 32-bit characters as
// "<U+XXXX>" when above 255.
std::string text(const CString& s) {
    std::string out;
    for (int i = 0; i < s.length(); ++i) {
        const int32_t c = s.charAt(i);
        // Characters up to 255 come out as one byte whether the string is 8-bit or 32-bit, so
        // width has to be checked with isWide where it matters.
        if (c < 256) {
            out += static_cast<char>(c);
        } else {
            char buf[16];
            // %04X pads to at least four hex digits; a code above 0xFFFF gives five or more.
            std::snprintf(buf, sizeof buf, "<U+%04X>", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Reads the chain without releasing it; each test releases its code itself.
std::vector<std::string> linesOf(unsigned long code) {
    std::vector<std::string> out;
    const CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
    for (int i = 0; i < info->lines.getCount(); ++i)
        out.push_back(text(info->lines[i]));
    return out;
}

// Collects the lines that reach the console.
class RecordingConsole : public CConsole {
public:
    // Each echoed line is stored in the form text() gives, so tests compare plain strings.
    void echo(const CString& line) override { lines.push_back(text(line)); }
    std::vector<std::string> lines;
};

class LogTest : public ::testing::Test {
protected:
    // Routes console output to the recorder and saves the log file name. TearDown undoes both and
    // sets NeedsClearLog to 1, so a test that changed these statics does not pass its changes on
    // to the next test.
    void SetUp() override {
        CConsole::Console = &console;
        savedFileName = CConsole::LogFileName;
    }
    void TearDown() override {
        CConsole::Console = nullptr;
        CConsole::LogFileName = savedFileName;
        CConsole::NeedsClearLog = 1;
    }
    RecordingConsole console;
    const char* savedFileName = nullptr;
};

TEST(ErrorCode, MessageWithIdLosesItsIdAndGetsALocationLine) {
    // An "@korstr_" message loses its first word and the blank after it; the location line follows
    // the message.
    unsigned long code = createErrorCode(0, "Sources/Core/CApplication.cpp", 79, CString::EmptyString,
                                         "@korstr_CApplication_initSharedObject Shared object already exists.");
    ASSERT_NE(code, 0u);
    EXPECT_EQ(linesOf(code),
              (std::vector<std::string>{"Shared object already exists.", "Sources/Core/CApplication.cpp( 79 )"}));

    // Passing an existing code with no message returns that same code and appends only a location
    // line.
    const unsigned long same = createErrorCode(code, "Sources/Core/Application.cpp", 38);
    EXPECT_EQ(same, code);
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"Shared object already exists.",
                                                       "Sources/Core/CApplication.cpp( 79 )",
                                                       "Sources/Core/Application.cpp( 38 )"}));
    CErrorCodeInfo::release(code);
}

// A non-empty context is appended after " // "; an empty one adds nothing, and a negative line
// number is printed as given.
TEST(ErrorCode, ContextEndsTheLocationLine) {
    unsigned long code = createErrorCode(0, "x.cpp", 12, "plugin.modMain");
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"x.cpp( 12 ) // plugin.modMain"}));
    CErrorCodeInfo::release(code);
    code = createErrorCode(0, "x.cpp", -3, CString::EmptyString);
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"x.cpp( -3 )"}));
    CErrorCodeInfo::release(code);
}

// Worked cases: the id is dropped only up to the first blank, so "@korstr_NoBlank%1" keeps its
// whole text and two blanks leave one. The %n markers may appear in any order, %6 lies beyond the
// five arguments and yields nothing, %% gives a single %, and an @ after the id is plain text.
TEST(ErrorCode, MessageLineTable) {
    struct Case {
        const char* message;
        const char* args[5];
        const char* expected;
    };
    const Case cases[] = {
        {"@korstr_CObject_registerCreator Creator for '%1' has already been registered.",
         {"ui:knob"},
         "Creator for 'ui:knob' has already been registered."},
        {"@korstr_NoBlank%1", {"x"}, "@korstr_NoBlankx"},
        {"@korstr_Id ", {}, ""},
        {"@korstr_Id  two blanks", {}, " two blanks"},
        {"no id %1", {"a"}, "no id a"},
        {"%5%4%3%2%1 %6", {"1", "2", "3", "4", "5"}, "54321 "},
        {"@korstr_X Value %1 of %2%%", {"x", "y"}, "Value x of y%"},
        {"@korstr_X %1@%1 %3", {"p", "", ""}, "p@p "},
    };
    for (const Case& c : cases) {
        CString args[5];
        for (int i = 0; i < 5; ++i)
            args[i] = c.args[i] ? c.args[i] : "";
        const unsigned long code =
            createErrorCode(0, "f", 1, CString::EmptyString, c.message, args[0], args[1], args[2], args[3], args[4]);
        const std::vector<std::string> lines = linesOf(code);
        ASSERT_EQ(lines.size(), 2u) << c.message;
        EXPECT_EQ(lines[0], c.expected) << c.message;
        EXPECT_EQ(lines[1], "f( 1 )");
        CErrorCodeInfo::release(code);
    }
}

TEST(ErrorCode, EmptyMessageMakesAChainOfTheLocationAlone) {
    const unsigned long code = createErrorCode(0, "a.cpp", 7);
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"a.cpp( 7 )"}));
    CErrorCodeInfo::release(code);
}

// A wide argument makes the message line wide, and a wide file name or context makes the location
// line wide.
TEST(ErrorCode, LinesKeepTheWidthOfTheirSources) {
    const unsigned long code = createErrorCode(0, wide(L"f\u00e9.cpp"), 5, wide(L"obj\u20ac"),
                                               "@korstr_A_b_C Bad '%1'.", wide(L"\u20ac"));
    const CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
    ASSERT_EQ(info->lines.getCount(), 2);
    EXPECT_TRUE(info->lines[0].isWide());
    EXPECT_TRUE(info->lines[1].isWide());
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"Bad '<U+20AC>'.", "f\xE9.cpp( 5 ) // obj<U+20AC>"}));
    CErrorCodeInfo::release(code);
}

} // namespace

// The location name this test file reports under, as a source file declares it.
KOR_ERROR_SOURCE("Tests/Core/ErrorCodeTests")

namespace {

// The location line this file adds at a line.
std::string here(int line) {
    // Builds the expected location line from the name declared by KOR_ERROR_SOURCE, not from this
    // file's path.
    return "Tests/Core/ErrorCodeTests( " + std::to_string(line) + " )";
}

// A helper that raises a message given by its caller, as the converters' decimals
// reader does: the line is the one that names the message.
unsigned long raiseFromHelper(kor::CErrorMessage message) {
    // Supplies "x" as the first argument.
    return thisSource.raise(message, "x");
}

// __LINE__ + 1 is the line of the next statement, the one the location line must name; passOn(0)
// starts a chain holding only that location.
TEST(ErrorSource, PassOnAddsTheDeclaredNameAndTheCallingLine) {
    const int first = __LINE__ + 1;
    unsigned long code = thisSource.passOn(0);
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{here(first)}));
    const int second = __LINE__ + 1;
    const unsigned long same = thisSource.passOn(code);
    EXPECT_EQ(same, code);
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{here(first), here(second)}));
    CErrorCodeInfo::release(code);
}

TEST(ErrorSource, RaiseStartsAChainWithTheMessageAndItsArguments) {
    const int line = __LINE__ + 1;
    const unsigned long code = thisSource.raise("@korstr_T_raise Read %1 of %2 bytes from '%3' (%4, %5).",
                                                "3", "8", "a.bin", "four", "five");
    EXPECT_EQ(linesOf(code),
              (std::vector<std::string>{"Read 3 of 8 bytes from 'a.bin' (four, five).", here(line)}));
    CErrorCodeInfo::release(code);
}

// at(path) appends " // path" to each location line it adds, but not to the message line.
TEST(ErrorSource, AContextEndsEveryLineItAdds) {
    const CString path("root.panel.knob");
    const int raised = __LINE__ + 1;
    unsigned long code = thisSource.at(path).raise("@korstr_T_at Bad value.");
    const int passed = __LINE__ + 1;
    code = thisSource.at(path).passOn(code);
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"Bad value.", here(raised) + " // root.panel.knob",
                                                       here(passed) + " // root.panel.knob"}));
    CErrorCodeInfo::release(code);
}

// The outer message and location go after the inner ones, so the chain reads from the first
// failure outward.
TEST(ErrorSource, PassOnWithAMessageExplainsTheFailureBelowIt) {
    const int inner = __LINE__ + 1;
    unsigned long code = thisSource.raise("@korstr_T_inner Disk full.");
    const int outer = __LINE__ + 1;
    code = thisSource.passOn(code, "@korstr_T_outer Unable to write '%1'.", "bank.dat");
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"Disk full.", here(inner),
                                                       "Unable to write 'bank.dat'.", here(outer)}));
    CErrorCodeInfo::release(code);
}

TEST(ErrorSource, AMessageHandedToAHelperCarriesTheCallersLine) {
    const int line = __LINE__ + 1;
    const unsigned long code = raiseFromHelper("@korstr_T_helper Value %1.");
    EXPECT_EQ(linesOf(code), (std::vector<std::string>{"Value x.", here(line)}));
    CErrorCodeInfo::release(code);
}

TEST_F(LogTest, EchoLinesWritesEveryLineInOrderAndNarrowsWideLines) {
    unsigned long code = createErrorCode(0, "first.cpp", 1, CString::EmptyString, "@korstr_X_y_Z Broken \u20ac%1.",
                                         wide(L"\u20ac"));
    for (int i = 2; i <= 12; ++i) // well beyond the 8 inline entries
        code = createErrorCode(code, "f.cpp", i);
    CErrorCodeInfo::fromCode(code)->echoLines();
    ASSERT_EQ(console.lines.size(), 13u);
    // The message was 8-bit UTF-8 bytes; the argument made the line 32-bit, and
    // echoing keeps only the low 8 bits of each character.
    EXPECT_EQ(console.lines[0], "Broken \xE2\x82\xAC\xAC.");
    EXPECT_EQ(console.lines[1], "first.cpp( 1 )");
    // Index i holds f.cpp( i ) because the message and the first location fill indexes 0 and 1.
    for (int i = 2; i <= 12; ++i)
        EXPECT_EQ(console.lines[static_cast<size_t>(i)], "f.cpp( " + std::to_string(i) + " )");
    // echoLines does not free the chain: the lines are still there.
    EXPECT_EQ(CErrorCodeInfo::fromCode(code)->lines.getCount(), 13);
    CErrorCodeInfo::release(code);
}

// echoErrorCodeInfo echoes every line, frees the chain and zeroes the caller's variable; a zero
// code echoes nothing.
TEST_F(LogTest, TopLevelReporterEchoesAndFreesTheChain) {
    unsigned long code = createErrorCode(0, "a.cpp", 3, "root.child", "@korstr_A Failed.");
    code = createErrorCode(code, "b.cpp", 4);
    kor::CSystem::echoErrorCodeInfo(code); // a leak of the chain shows under the sanitizers
    EXPECT_EQ(console.lines, (std::vector<std::string>{"Failed.", "a.cpp( 3 ) // root.child", "b.cpp( 4 )"}));
    // The freed chain is no longer designated by the caller's code.
    EXPECT_EQ(code, 0u);
    unsigned long none = 0;
    kor::CSystem::echoErrorCodeInfo(none);
    EXPECT_EQ(console.lines.size(), 3u);
}

// echoText adds " // context" only for a non-empty context and keeps the low 8 bits of wide
// characters, so the euro sign shows as 0xAC.
TEST_F(LogTest, EchoTextAddsTheContextAndCutsLongTexts) {
    kor::echoText("attr not found: fps (double)", "ui.timer");
    kor::echoText("attr not found: x (int)", CString::EmptyString);
    std::snprintf(kor::EchoStrBuf1, sizeof kor::EchoStrBuf1, "attr not found: %s (bool)", "b");
    kor::echoText(kor::EchoStrBuf1, wide(L"p\u20ac"));
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[0], "attr not found: fps (double) // ui.timer");
    EXPECT_EQ(console.lines[1], "attr not found: x (int)");
    EXPECT_EQ(console.lines[2], "attr not found: b (bool) // p\xAC");

    const std::string longText(3000, 'a');
    kor::echoText(longText.c_str(), CString::EmptyString);
    EXPECT_EQ(console.lines[3], std::string(1023, 'a'));
    kor::echoText(longText.c_str(), CString(std::string(3000, 'c').c_str()));
    // The text is cut to 1023 characters and the whole line to 2047: 1023 plus the four characters
    // of " // " makes 1027, leaving 1020 for the context.
    EXPECT_EQ(console.lines[4], std::string(1023, 'a') + " // " + std::string(2047 - 1027, 'c'));
}

TEST_F(LogTest, EchoBuffersBelongToEachThread) {
    // The recording console is not thread-safe; one that drops its lines is, and
    // keeps the echo formatting.
    class DroppingConsole : public CConsole {
    public:
        void echo(const CString&) override {}
    } dropping;
    CConsole::Console = &dropping;
    std::vector<std::thread> threads;
    // Each thread formats into EchoStrBuf1 and echoes 2000 times. If the buffers were shared,
    // another thread's line could be left in EchoStrBuf2 when a thread finishes. The vector is
    // sized first so that each thread writes only its own slot.
    std::vector<std::string> seen(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 2000; ++i) {
                std::snprintf(kor::EchoStrBuf1, sizeof kor::EchoStrBuf1, "thread %d line %d", t, i);
                kor::echoText(kor::EchoStrBuf1, "ctx");
            }
            // EchoStrBuf2 holds the last full line this thread echoed, context included.
            seen[static_cast<size_t>(t)] = text(CString(kor::EchoStrBuf2));
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(seen[static_cast<size_t>(t)], "thread " + std::to_string(t) + " line 1999 // ctx");
}

TEST_F(LogTest, LogFileIsReplacedByTheFirstLineThenAppended) {
    // The old content shows several things: the first write with NeedsClearLog set replaces the
    // file and clears the flag, later writes append, wide lines keep the low 8 bits of each
    // character, and writeToLogSafe reaches the console only.
    char pattern[] = "/tmp/kor_log_XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "old content\n", 12), 12);
    close(fd);
    const std::string path = pattern;
    CConsole::LogFileName = pattern;
    CConsole::NeedsClearLog = 1;

    CConsole::writeToLog("first");
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as raw bytes so that line endings and high bytes compare exactly.
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(contents(), "first\n");
    EXPECT_EQ(CConsole::NeedsClearLog.load(), 0);
    CConsole::writeToLog(wide(L"s\u00e9cond\u20ac"));
    EXPECT_EQ(contents(), "first\ns\xE9" "cond\xAC\n");
    CConsole::writeToLogSafe("console only");
    EXPECT_EQ(contents(), "first\ns\xE9" "cond\xAC\n");
    EXPECT_EQ(console.lines.back(), "console only");
    std::remove(pattern);
}

TEST_F(LogTest, UnopenableLogFileIsSkippedAndTheClearFlagReset) {
    CConsole::LogFileName = "/nonexistent-folder/kor.log";
    CConsole::NeedsClearLog = 1;
    // The open fails, but the line still reaches the console.
    CConsole::writeToLog("line");
    EXPECT_EQ(CConsole::NeedsClearLog.load(), 0);
    EXPECT_EQ(console.lines, (std::vector<std::string>{"line"}));
}

// Not a LogTest, so it sees the load-time statics or those TearDown restored; openConsole returns
// 0 without installing a console.
TEST(Log, NothingIsConfiguredAtLoad) {
    EXPECT_EQ(CConsole::Console, nullptr);
    EXPECT_STREQ(CConsole::LogFileName, "");
    EXPECT_EQ(kor::CSystem::IsErrorWindowEnabled, 1);
    EXPECT_EQ(kor::openConsole(), 0u);
    kor::closeConsole();
    EXPECT_EQ(CConsole::Console, nullptr);
    CConsole::writeToLog("goes nowhere"); // no console, no file: nothing happens
}

} // namespace
