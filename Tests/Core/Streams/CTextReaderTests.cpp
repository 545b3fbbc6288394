#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CTextReader.h"
#include "Core/Streams/CTextWriter.h"
#include "Support/TempFolder.h"
#include "Support/ErrorChain.h"
#include "Support/Watchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kor::CErrorCodeInfo;
using kor::CString;
using kor::CTextAnchor;
using kor::CTextReader;
using kor::CTextWriter;

// The message of a chain, or "<success>" for none; the chain is freed.
std::string firstLine(unsigned long code) { return code ? kortest::takeFirstErrorLine(code) : "<success>"; }

// Characters of a CString as code values.
std::vector<int> codes(const CString& s) {
    std::vector<int> out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(s.charAt(i));
    return out;
}

std::vector<int> codes(const std::string& s) {
    std::vector<int> out;
    for (unsigned char c : s)
        out.push_back(c);
    return out;
}

class TextTest : public ::testing::Test {
protected:
    void open(CTextReader& reader, const std::string& bytes, int encoding = CTextReader::kEncodingUTF8) {
        kortest::writeFile(file, bytes);
        ASSERT_EQ(reader.openFile(file.c_str(), encoding), 0u);
    }
    std::string readFile() const { return kortest::readFile(file); }
    // Every character readChar delivers up to the end, or the error message.
    struct Result {
        std::vector<int> chars;
        std::string error;
    };
    Result readAll(CTextReader& reader) {
        Result result;
        for (int guard = 0; guard < 100000; ++guard) {
            int c = -1;
            if (unsigned long err = reader.readChar(c)) {
                result.error = firstLine(err);
                return result;
            }
            if (c == 0)
                return result;
            result.chars.push_back(c);
        }
        ADD_FAILURE() << "no end";
        return result;
    }
    std::string at(int line, int pos) const {
        return "(file '" + file + "', line " + std::to_string(line) + ", pos " + std::to_string(pos) + ").";
    }

    kortest::TempFolder temp;
    const std::string folder = temp.path();
    const std::string file = folder + "/t.txt";
};

TEST_F(TextTest, ReadCharTable) {
    struct Case {
        std::string bytes;
        std::string chars;  // expected characters (8-bit) ...
        std::string error = {}; // ... or the expected message without its place
        int line = 0, pos = 0;  // place of the error
    };
    const Case cases[] = {
        {"ab\n  c", "abc"},                         // line feeds swallowed, leading blanks skipped
        {"a/b", "a/b"},                             // a lone slash is a slash
        {"a//x\nb", "ab"},                          // a line comment and its line feed vanish
        {"a// x\\\nb", "ab"},                       // no escapes inside a comment
        {"a/*x\ny*/b", "ab"},                       // a block comment vanishes
        {"a/**/b", "ab"},                           // an empty one too
        {"a/* ** ***/b", "ab"},                     // runs of stars before the slash
        {"a/", "a/"},                               // a slash at the end
        {"a//$ special\nb", "ab"},                  // the special block ignores its line
        {"\\x41g", "Ag"},                           // hex of any length, ended by a non-digit
        {"\\x41", "A"},                             // ... or by the end
        {"\\n\\t\\r\\b\\\\\\\"\\/", "\n\t\r\b\\\"/"}, // escapes
        {"a\r\nb", "ab"},                           // carriage returns dropped
        {"a b\tc", "a b\tc"},                       // blanks in mid-line delivered
        {"\t  x", "x"},                             // leading tab and blanks skipped
        {"a\\\n\nb", "ab"},                         // an escaped line feed; the next one swallowed too
        {"a\\ b", "ab"},                            // an escaped blank is dropped
        {std::string("a\0b", 3), "a"},              // a zero unit reads as the end
        {"\\", "", "Premature end of file", 1, 1},
        {"x\\u12", "", "Invalid hexadecimal value", 1, 2},
        {"\\u12G4", "", "Invalid hexadecimal value", 1, 1},
        {"\\xz", "", "Empty hexadecimal value", 1, 1},
        {"a\n /* x", "", "Unfinished comment", 2, 2},
    };
    for (const Case& c : cases) {
        CTextReader reader;
        open(reader, c.bytes);
        const Result result = readAll(reader);
        if (c.error.empty()) {
            EXPECT_EQ(result.error, "") << c.bytes;
            EXPECT_EQ(result.chars, codes(c.chars)) << c.bytes;
        } else {
            EXPECT_EQ(result.error, c.error + " " + at(c.line, c.pos)) << c.bytes;
        }
    }
}

TEST_F(TextTest, PlacesFollowLinesTabsAndPushedBackCharacters) {
    CTextReader reader;
    open(reader, "ab\n  c\nx\ty/z");
    struct Expect {
        int c, line, pos;
        bool first;
    };
    const Expect expected[] = {
        {'a', 1, 1, true}, {'b', 1, 2, false}, {'c', 2, 3, true}, {'x', 3, 1, true},
        {'\t', 3, 4, false}, {'y', 3, 5, false}, {'/', 3, 6, false}, {'z', 3, 7, false},
    };
    for (const Expect& e : expected) {
        int c = 0;
        ASSERT_EQ(reader.readChar(c), 0u);
        EXPECT_EQ(c, e.c);
        EXPECT_EQ(reader.getLine(), e.line) << char(e.c);
        EXPECT_EQ(reader.getPos(), e.pos) << char(e.c);
        EXPECT_EQ(reader.isFirstOnLine(), e.first) << char(e.c);
    }
    int c = -1;
    EXPECT_EQ(reader.readChar(c), 0u);
    EXPECT_EQ(c, 0);
}

TEST_F(TextTest, EncodingsTable) {
    auto u16 = [](std::u16string s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); };
    auto u32 = [](std::u32string s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 4); };
    struct Case {
        std::string bytes;
        int encoding;
        std::vector<int> chars;
    };
    const Case cases[] = {
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", CTextReader::kEncodingUTF8, {0xE9, 0x20AC, 0x1F600}},
        {"\xEF\xBB\xBFz", CTextReader::kEncodingUTF8, {0xFEFF, 'z'}},  // a byte-order mark is a character
        {"a\x80\xFF" "b", CTextReader::kEncodingUTF8, {'a', 0xFFFD, 0xFFFD, 'b'}}, // stray bytes are replaced
        {"a\xE2\x82", CTextReader::kEncodingUTF8, {'a', 0xFFFD}},        // a cut-off sequence is one replacement
        {"\xC0\x80" "b", CTextReader::kEncodingUTF8, {0xFFFD, 0xFFFD, 'b'}}, // an overlong zero is no zero
        {"\xE9\x80", CTextReader::kEncodingBytes, {0xE9, 0x80}},
        {u16(u"a\u20ac"), CTextReader::kEncodingUTF16, {'a', 0x20AC}},
        {u16(u"ab") + "x", 7, {'a', 'b'}},                              // any other value is 16-bit; odd byte dropped
        {u16(u"a\U0001F600"), CTextReader::kEncodingUTF16, {'a', 0x1F600}}, // a surrogate pair is one character
        {u16({0xDC00, 'a', 0xD83D}), CTextReader::kEncodingUTF16, {0xFFFD, 'a', 0xFFFD}}, // lone surrogates
        {u16({0xD83D, 0xD83D, 0xDE00}), CTextReader::kEncodingUTF16, {0xFFFD, 0x1F600}},
        {u32(U"a\U0001F600"), CTextReader::kEncodingUTF32, {'a', 0x1F600}},
        {u32({0xD83D, 0xDE00, 'b'}), CTextReader::kEncodingUTF32, {0x1F600, 'b'}}, // a pair in 32-bit units
        {u32({0xDE00, 0xD83D, 'b', 0xD83D}), CTextReader::kEncodingUTF32, {0xFFFD, 0xFFFD, 'b', 0xFFFD}},
        {u32({0x110000, 0xFFFFFFFF, 0x10FFFF}), CTextReader::kEncodingUTF32, {0xFFFD, 0xFFFD, 0x10FFFF}},
    };
    for (const Case& c : cases) {
        CTextReader reader;
        open(reader, c.bytes, c.encoding);
        const Result result = readAll(reader);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.chars, c.chars) << c.encoding;
    }
}

TEST_F(TextTest, EscapesGiveCodePoints) {
    CTextReader reader;
    open(reader, "\\u00e9\\U0001F600\\x20ac,");
    const Result result = readAll(reader);
    EXPECT_EQ(result.chars, (std::vector<int>{0xE9, 0x1F600, 0x20AC, ','}));
}

TEST_F(TextTest, IllFormedUTF8BecomesReplacementCharacters) {
    // Each ill-formed sequence gives one U+FFFD for its maximal ill-formed
    // prefix; the byte that broke a sequence is decoded afresh.
    const int R = 0xFFFD;
    struct Case {
        std::string bytes;
        std::vector<int> chars;
    };
    const Case cases[] = {
        {"\xC3\x22x", {R, '"', 'x'}},                       // a cut sequence does not swallow the quote
        {"\xC0\xA2", {R, R}},                              // an overlong quote is no quote
        {"\xC0\x80x", {R, R, 'x'}},                         // an overlong zero does not end the text
        {"\xC1\xBF", {R, R}},
        {"\xE0\x80\xAF", {R, R, R}},                        // overlong three-byte form
        {"\xE0\x9F\xBF", {R, R, R}},
        {"\xF0\x8F\xBF\xBF", {R, R, R, R}},                 // overlong four-byte form
        {"\xED\xA0\x80", {R, R, R}},                        // a surrogate
        {"\xED\xBF\xBF", {R, R, R}},
        {"\xF4\x90\x80\x80", {R, R, R, R}},                 // above U+10FFFF
        {"\xF5\x80\x80\x80", {R, R, R, R}},
        {"\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"\xFF\xFE", {R, R}},
        {"\x80\xBF", {R, R}},                              // continuation bytes alone
        {"\xE2\x82x", {R, 'x'}},                           // cut short: one for the prefix
        {"\xF0\x9F\x98x", {R, 'x'}},
        {"\xF0\x9F\x98", {R}},                             // cut short by the end of the text
        {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", {R, R, R, R, 'A'}},
        {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", {'a', R, R, R, 'b', R, 'c', R, R, 'd'}},
        // Well-formed limits.
        {"\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
        {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", {0x800, 0xD7FF, 0xE000, 0xFFFF}},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
        {std::string("\0x", 2), {}},                        // only the zero byte reads as the end
    };
    for (const Case& c : cases) {
        CTextReader reader;
        open(reader, c.bytes);
        const Result result = readAll(reader);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.chars, c.chars) << ::testing::PrintToString(c.bytes);
    }
}

TEST_F(TextTest, EscapedSurrogatePairsCombine) {
    const int R = 0xFFFD;
    struct Case {
        std::string text;
        std::vector<int> chars;
    };
    const Case cases[] = {
        {"\\uD83D\\uDE00,", {0x1F600, ','}},
        {"\\U0000D83D\\xde00,", {0x1F600, ','}},             // any hexadecimal escape may carry either half
        {"\\uDE00,", {R, ','}},                            // a low surrogate alone
        {"\\uD83D,", {R, ','}},                            // a high surrogate alone
        {"\\uD83D", {R}},                                  // ... also at the end
        {"\\uD83D\\n", {R, '\n'}},                        // another escape is kept
        {"\\uD83D\\u0041b", {R, 'A', 'b'}},                // another hexadecimal escape is kept
        {"\\uD83D\\uD83D\\uDE00", {R, 0x1F600}},          // the second high surrogate pairs
        {"\\uD83D/*c*/\\uDE00", {R, R}},                    // not next to each other
        {"\\uD83D\\", {}},                                 // a backslash at the end is still an error
    };
    for (const Case& c : cases) {
        CTextReader reader;
        open(reader, c.text);
        const Result result = readAll(reader);
        if (c.chars.empty()) {
            EXPECT_EQ(result.error.rfind("Premature end of file", 0), 0u) << c.text << ": " << result.error;
            continue;
        }
        EXPECT_EQ(result.error, "") << c.text;
        EXPECT_EQ(result.chars, c.chars) << c.text;
    }
    // The escape after a lone high surrogate keeps its escaped flag.
    CTextReader reader;
    open(reader, "\"\\uD83D\\\"\"");
    CString text;
    ASSERT_EQ(reader.parseStr(text, nullptr), 0u);
    EXPECT_EQ(codes(text), (std::vector<int>{R, '"'}));
}

TEST_F(TextTest, ParseStrTable) {
    struct Case {
        std::string bytes;
        std::vector<int> text;
        int next;         // the character read after the string
        std::string error = {};
        int line = 0, pos = 0;
    };
    const Case cases[] = {
        {"\"ab\" \"cd\"", codes(std::string("abcd")), 0},
        {"\"ab\"\n  \"cd\";", codes(std::string("abcd")), ';'},   // parts joined across lines
        {"\"ab\"'c'", codes(std::string("ab")), '\''},            // the other quote ends the string
        {"'x\"y'", codes(std::string("x\"y")), 0},
        {"\"a\\\"b\"", codes(std::string("a\"b")), 0},
        {"\"a/*b*/c//d\"", codes(std::string("a/*b*/c//d")), 0},  // no comments inside quotes
        {"  /* c */\"a\\nb\"x", codes(std::string("a\nb")), 'x'},
        {"  /* c */ \"a\"", {}, 0, "String's starting quote expected", 1, 10}, // the comment ended the line start
        {"\n\"abc\"", {}, 0, "String's starting quote expected", 1, 1}, // line feeds are not skipped here
        {"\\\"\"a\"", codes(std::string("\"a")), 0},               // an escaped quote before the first part
        {"\"\\u20ac\xC3\xA9\"", {0x20AC, 0xE9}, 0},
        {"x", {}, 0, "String's starting quote expected", 1, 1},
        {"", {}, 0, "String's starting quote expected", 1, 0},
        {"\"ab\ncd\"", {}, 0, "Unfinished line", 1, 4},
        {"\"abc", {}, 0, "Premature end of file", 1, 4},
    };
    for (const Case& c : cases) {
        CTextReader reader;
        open(reader, c.bytes);
        CString text("old");
        CTextAnchor anchor;
        const std::string error = firstLine(reader.parseStr(text, &anchor));
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error + " " + at(c.line, c.pos)) << c.bytes;
            continue;
        }
        EXPECT_EQ(error, "<success>") << c.bytes;
        EXPECT_EQ(codes(text), c.text) << c.bytes;
        EXPECT_EQ(anchor.fileName, &reader.getFileName());
        int next = -1;
        EXPECT_EQ(reader.readChar(next), 0u);
        EXPECT_EQ(next, c.next) << c.bytes;
    }
}

TEST_F(TextTest, ParseStrAnchorsTheOpeningQuote) {
    CTextReader reader;
    open(reader, "x   \"abc\"");
    int c = 0;
    ASSERT_EQ(reader.readChar(c), 0u);
    CString text;
    CTextAnchor anchor;
    ASSERT_EQ(reader.parseStr(text, &anchor), 0u);
    EXPECT_EQ(anchor.line, 1);
    EXPECT_EQ(anchor.pos, 5);
}

TEST_F(TextTest, ParseIdTable) {
    struct Case {
        std::string bytes;
        int extra1;
        std::string id;
        int next;
        std::string error = {};
    };
    const Case cases[] = {
        {"_a1-b ", '-', "_a1-b", ' '},
        {"_a1-b ", -1, "_a1", '-'},
        {"  name\nnext", -1, "name", 'n'},   // the ending line feed is consumed
        {"a\\x42g.", -1, "aBg", '.'},        // escapes resolve inside identifiers
        {"\nab", -1, "", 0, "Premature end of file (file '"},   // a line feed before it is no identifier
        {"1abc", -1, "", 0, "Invalid character '49' encountered " + std::string("(file '") },
        {"ab\\UFFFFFFFFc", -1, "ab", -1},   // the character -1 is no identifier character
        {"ab\\UFFFFFFFFc", '-', "ab", -1},
        {"\\UFFFFFFFF", -1, "", 0, "Premature end of file"},
        {"ab\xC0\xA2", -1, "ab", 0xFFFD},
        {"-", -1, "", 0, "Premature end of file"},
        {"", -1, "", 0, "Premature end of file"},
    };
    for (const Case& c : cases) {
        CTextReader reader;
        open(reader, c.bytes);
        CString text;
        CTextAnchor anchor;
        const std::string error = firstLine(reader.parseId(text, &anchor, c.extra1, -1));
        if (!c.error.empty()) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.bytes << ": " << error;
            continue;
        }
        EXPECT_EQ(error, "<success>");
        EXPECT_STREQ(text.c_str(), c.id.c_str());
        int next = -1;
        EXPECT_EQ(reader.readChar(next), 0u);
        EXPECT_EQ(next, c.next) << c.bytes;
    }
    CTextReader reader;
    open(reader, "  7x");
    CString text;
    EXPECT_EQ(firstLine(reader.parseId(text, nullptr, -1, -1)),
              "Invalid character '55' encountered (file '" + file + "', line 1, pos 3).");
}

TEST_F(TextTest, SpecialBlocksReachTheDerivedReader) {
    class Special : public CTextReader {
    public:
        unsigned long processSpecialBlock() override {
            std::string line;
            for (int c = nextLaidOutChar(); c != '\n' && c != 0; c = nextLaidOutChar())
                line += static_cast<char>(c);
            seen.push_back(line);
            return 0;
        }
        std::vector<std::string> seen;
    };
    Special reader;
    open(reader, "a//$ one /* \\n\nb//$two");
    const Result result = readAll(reader);
    EXPECT_EQ(result.chars, codes(std::string("ab")));
    EXPECT_EQ(reader.seen, (std::vector<std::string>{" one /* \\n", "two"}));
}

TEST_F(TextTest, OpenFileReportsMissingFiles) {
    CTextReader reader;
    EXPECT_EQ(firstLine(reader.openFile((folder + "/none").c_str(), 0)),
              "Unable to open file '" + folder + "/none' for reading.");
    open(reader, "q");
    const Result result = readAll(reader);
    EXPECT_EQ(result.chars, codes(std::string("q")));

    // The whole file is held in memory: a file above the cap is refused before anything is allocated.
    ASSERT_EQ(truncate(file.c_str(), CTextReader::kMaxFileSize + 1), 0);
    EXPECT_EQ(firstLine(reader.openFile(file.c_str(), 0)),
              "Text file '" + file + "' is too large (16777217 bytes, at most 16777216).");
}

TEST_F(TextTest, OpenFileRefusesAFifoWithoutBlocking) {
    const std::string fifo = folder + "/fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CTextReader reader;
    kortest::Watchdog watchdog("CTextReader::openFile on a FIFO", std::chrono::seconds(20));
    EXPECT_EQ(firstLine(reader.openFile(fifo.c_str(), 0)),
              "Unable to open file '" + fifo + "' for reading (error -1302, flags 0).");
}

TEST_F(TextTest, WriterLineEndsAndNarrowing) {
    struct Case {
        int lineEndFlag;
        std::vector<std::pair<CString, bool>> writes;
        std::string bytes;
    };
    CString euro;
    const wchar_t euroChars[] = {L'x', 0x20AC};
    euro.assign(euroChars, 2);
    CString withZero;
    withZero.assign("ab\0cd", 5);
    const Case cases[] = {
        {1, {{"ab", true}}, "ab\n"},
        {0, {{"ab", true}}, "ab\r\n"},
        {1, {{euro, false}, {"", true}}, "x\xAC\n"},
        {1, {{withZero, true}}, "ab\n"},
        {1, {{"", false}}, ""},
        {1, {{"caf\xE9", false}}, "caf\xE9"},
    };
    for (const Case& c : cases) {
        {
            CTextWriter writer(c.lineEndFlag);
            ASSERT_EQ(writer.getFileWriter().open(file.c_str(), 0, false), 0u);
            for (const auto& w : c.writes)
                ASSERT_EQ(writer.write(w.first, w.second), 0u);
            ASSERT_EQ(writer.writeOut(), 0u);
            ASSERT_EQ(writer.getFileWriter().close(), 0u);
        }
        EXPECT_EQ(readFile(), c.bytes);
    }
}

TEST_F(TextTest, WriterWritesOutFullBuffers) {
    CTextWriter writer(1);
    ASSERT_EQ(writer.getFileWriter().open(file.c_str(), 0, false), 0u);
    const std::string line(999, 'x');
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(writer.write(line.c_str(), true), 0u);
    EXPECT_EQ(writer.getFilled(), 20000 - 2 * CTextWriter::kBufferSize);
    ASSERT_EQ(writer.writeOut(), 0u);
    ASSERT_EQ(writer.getFileWriter().close(), 0u);
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += line + "\n";
    EXPECT_EQ(readFile(), expected);

    // Written text reads back through the reader.
    CTextReader reader;
    ASSERT_EQ(reader.openFile(file.c_str(), CTextReader::kEncodingBytes), 0u);
    const Result result = readAll(reader);
    EXPECT_EQ(result.chars.size(), 20u * 999u);
}

TEST_F(TextTest, WriterOpensAndClosesItsFile) {
    {
        CTextWriter writer(1);
        ASSERT_EQ(writer.open(file.c_str(), 0, false), 0u);
        ASSERT_EQ(writer.write("kept", true), 0u);
        ASSERT_EQ(writer.close(), 0u); // writes out what the buffer holds
        EXPECT_FALSE(writer.getFileWriter().isOpen());
    }
    EXPECT_EQ(readFile(), "kept\n");

    CTextWriter writer(1);
    const unsigned long code = writer.open((folder + "/missing/t.txt").c_str(), 0, false);
    ASSERT_NE(code, 0u);
    const std::vector<std::string> lines = kortest::takeChain(code);
    ASSERT_FALSE(lines.empty());
    const std::string last = lines.back();
    EXPECT_EQ(last.rfind("Sources/Core/CTextWriter( ", 0), 0u) << last;
}

TEST_F(TextTest, WriterFailureIsReported) {
    CTextWriter writer(1);
    ASSERT_EQ(writer.write("abc", false), 0u);
    const std::string error = firstLine(writer.writeOut()); // the file writer was never opened
    EXPECT_EQ(error, "Unable to write to file '' (error -51).");
}

} // namespace
