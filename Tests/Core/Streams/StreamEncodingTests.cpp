// The little-endian encoding of the byte streams: int32, double, strings (count +
// UTF-8, capped at 61440 bytes), text, ASCII strings and fixed string fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Text/CString.h"
#include "Support/TestStreams.h"
#include "Support/WideText.h"

using namespace kor;
using namespace kortest;

namespace {

// Gathers each character's code through charAt, so strings compare by content whatever their
// width; an empty string gives an empty vector.
std::vector<int32_t> codesOf(const CString& s) {
    std::vector<int32_t> codes;
    for (int i = 0; i < s.length(); ++i)
        codes.push_back(s.charAt(i));
    return codes;
}

// Writes s into a fresh memory buffer and returns the bytes; a nonzero result from writeString is
// recorded as a non-fatal failure, and whatever was written is still returned.
std::vector<unsigned char> writtenString(const CString& s) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(out.writeString(s), 0u);
    return writtenBytes(out);
}

} // namespace

// Each value is written and compared byte for byte, then read back from the table's bytes rather
// than the written ones, so the reader is checked even when the writer is wrong; -2 shows the
// two's complement form, lowest byte first.
TEST(StreamEncoding, Int32IsLittleEndianTwosComplement) {
    struct Case {
        int value;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {1, {0x01, 0x00, 0x00, 0x00}},
        {-2, {0xFE, 0xFF, 0xFF, 0xFF}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {std::numeric_limits<int>::min(), {0x00, 0x00, 0x00, 0x80}},
        {std::numeric_limits<int>::max(), {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        CMemoryWriteBuffer out;
        ASSERT_EQ(out.writeInt32(c.value), 0u);
        EXPECT_EQ(writtenBytes(out), c.bytes) << c.value;
        CMemoryReader in(c.bytes.data(), 4);
        // Starts at 7, a value no case uses, so a read that leaves the target untouched cannot
        // pass.
        int back = 7;
        ASSERT_EQ(in.readInt32(back), 0u);
        EXPECT_EQ(back, c.value);
    }
}

// Same write-then-read shape as the int32 test, with eight bytes per value; the second loop checks
// only that the bytes round-trip, not what they are.
TEST(StreamEncoding, DoubleIsLittleEndianBinary64) {
    struct Case {
        double value;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {1.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        {-2.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}},
        {0.1, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},
    };
    for (const Case& c : cases) {
        CMemoryWriteBuffer out;
        ASSERT_EQ(out.writeDouble(c.value), 0u);
        EXPECT_EQ(writtenBytes(out), c.bytes) << c.value;
        CMemoryReader in(c.bytes.data(), 8);
        double back = 0;
        ASSERT_EQ(in.readDouble(back), 0u);
        EXPECT_EQ(back, c.value);
    }
    // Special values keep their bit patterns.
    for (double v : {std::numeric_limits<double>::infinity(), -0.0, std::numeric_limits<double>::denorm_min()}) {
        CMemoryWriteBuffer out;
        out.writeDouble(v);
        const auto bytes = writtenBytes(out);
        CMemoryReader in(bytes.data(), 8);
        double back = 0;
        ASSERT_EQ(in.readDouble(back), 0u);
        // Compares the raw bits because -0.0 == 0.0, so a value-equality check could not tell
        // whether the sign survived.
        EXPECT_EQ(std::memcmp(&back, &v, 8), 0);
    }
}

// Three bytes are too few for either read, so both fail and keep their targets; the position check
// shows that neither read consumed anything, so the next read starts at the same place.
TEST(StreamEncoding, FailedNumberReadsLeaveTheValueUnchanged) {
    const unsigned char three[3] = {1, 2, 3};
    CMemoryReader in(three, 3);
    int i = 42;
    EXPECT_NE(takeErrorLineCount(in.readInt32(i)), 0);
    EXPECT_EQ(i, 42);
    double d = 4.5;
    EXPECT_NE(takeErrorLineCount(in.readDouble(d)), 0);
    EXPECT_EQ(d, 4.5);
    // Starts at -1 so that a getPosition that wrote nothing would also fail the check.
    long long pos = -1;
    in.getPosition(pos);
    EXPECT_EQ(pos, 0);
}

TEST(StreamEncoding, FailedReadAddsTheCallersLineToTheChain) {
    const unsigned char two[2] = {1, 2};
    CMemoryReader in(two, 2);
    int i = 0;
    const std::string text = takeErrorText(in.readInt32(i));
    // The memory reader's message and location, then the line of readInt32.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Premature end of memory resource while reading (pos 0, count 4, size 2).");
    // Searches the whole text, so it only checks that some line names the input stream source; the
    // exact line number is left free.
    EXPECT_NE(text.find("Sources/Core/CInputStream( "), std::string::npos) << text;
}

// The four-byte little-endian count is the number of UTF-8 bytes that follow, not of characters:
// 17 for the six-character case, and 2 for the last case, counting only the bytes kept.
TEST(StreamEncoding, StringsAreCountedUTF8) {
    struct Case {
        CString text;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {CString(""), {0, 0, 0, 0}},
        {CString("ab"), {2, 0, 0, 0, 'a', 'b'}},
        {CString("\xE9"), {2, 0, 0, 0, 0xC3, 0xA9}},
        {wide({0x20AC}), {3, 0, 0, 0, 0xE2, 0x82, 0xAC}},
        {wide({0x1F600}), {4, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80}},
        {wide({0x41, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}),
         {17, 0, 0, 0, 0x41, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F,
          0xBF, 0xBF}},
        // Surrogates and values above 0x10FFFF write nothing.
        {wide({0x41, 0xD800, 0xDFFF, 0x110000, 0x42}), {2, 0, 0, 0, 0x41, 0x42}},
    };
    for (const Case& c : cases) {
        const auto bytes = writtenString(c.text);
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Each sample is written and then read back into a target that holds other text, which must be
// fully replaced; the final position shows that the read consumes exactly the written bytes, count
// included.
TEST(StreamEncoding, StringsRoundTripWithTheirWidth) {
    const CString samples[] = {CString(""), CString("hello"), CString("\xE9t\xE9"), wide({0x1F600}),
                               wide({0x41, 0x20AC, 0x10FFFF}), CString(std::string(1000, 'x').c_str())};
    for (const CString& s : samples) {
        const auto bytes = writtenString(s);
        CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        CString back("previous content");
        ASSERT_EQ(in.readString(back), 0u);
        EXPECT_EQ(codesOf(back), codesOf(s));
        // Characters above 255 make a 32-bit string; otherwise the 8-bit target stays 8-bit.
        bool needsWide = false;
        for (int32_t c : codesOf(s))
            needsWide |= c > 255;
        EXPECT_EQ(back.isWide(), needsWide);
        long long pos = 0;
        in.getPosition(pos);
        EXPECT_EQ(pos, static_cast<long long>(bytes.size()));
    }
}

// The target's width wins over the content: two plain letters still land in a 32-bit string
// because the target was one.
TEST(StreamEncoding, ReadStringKeepsAWideTargetWide) {
    const unsigned char bytes[] = {2, 0, 0, 0, 'o', 'k'};
    CMemoryReader in(bytes, sizeof bytes);
    CString text = wide({0x20AC, 0x20AC, 0x20AC});
    ASSERT_EQ(in.readString(text), 0u);
    EXPECT_TRUE(text.isWide());
    EXPECT_EQ(codesOf(text), (std::vector<int32_t>{'o', 'k'}));
}

// Count 6 covers the 1, 2 and 3 bytes of the three characters; the target widens on reaching the
// third one, and the two decoded before it must survive the switch.
TEST(StreamEncoding, ReadStringWidensAnEightBitTargetKeepingEarlierCharacters) {
    const unsigned char bytes[] = {6, 0, 0, 0, 'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC};
    CMemoryReader in(bytes, sizeof bytes);
    CString text;
    ASSERT_EQ(in.readString(text), 0u);
    EXPECT_TRUE(text.isWide());
    EXPECT_EQ(codesOf(text), (std::vector<int32_t>{'a', 0xE9, 0x20AC}));
}

// Each payload gets a count equal to its length and is read into a target holding "x". Decoding
// may stop early or skip bytes, but in every case the count decides how far the reader moves.
TEST(StreamEncoding, ReadStringDecodingTable) {
    struct Case {
        std::vector<unsigned char> payload;
        std::vector<int32_t> codes;
    } cases[] = {
        {{0x41, 0x80, 0x42}, {'A', 'B'}},           // stray continuation byte skipped
        {{0x41, 0xC3}, {'A'}},                       // cut-off sequence ends the text
        {{0x41, 0x00, 0x42}, {'A'}},                 // a zero character ends the text
        {{0x41, 0xC0, 0x80, 0x42}, {'A'}},           // overlong zero ends the text too
        {{0xC1, 0x81}, {'A'}},                       // overlong forms are accepted
        {{0xF8, 0xFF, 0x43}, {'C'}},                 // 0xF8..0xFF cannot begin a sequence
        {{0xC3, 0x29}, {0xE9}},                      // following bytes are not checked
        {{0xF0, 0x9F, 0x98, 0x80}, {0x1F600}},       // 4-byte sequence
        {{0xF7, 0xBF, 0xBF, 0xBF}, {0x1FFFFF}},      // largest 4-byte value
        {{0xE2, 0x82}, {}},                          // only a cut-off sequence
        {{0x01, 0x7F, 0x41}, {0x01, 0x7F, 'A'}},     // plain bytes 1 to 0x7F as they are
        {{0x41, 0x42, 0x00}, {'A', 'B'}},            // a zero at the end ends the text there
        {{0x7F, 0xC3, 0xA9}, {0x7F, 0xE9}},          // a sequence after plain bytes
    };
    for (const Case& c : cases) {
        // The length fits in the lowest count byte because every payload here is shorter than 256
        // bytes; the other three count bytes are zero.
        std::vector<unsigned char> bytes = {static_cast<unsigned char>(c.payload.size()), 0, 0, 0};
        bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
        CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        CString text("x");
        ASSERT_EQ(in.readString(text), 0u);
        EXPECT_EQ(codesOf(text), c.codes);
        long long pos = 0;
        in.getPosition(pos);
        EXPECT_EQ(pos, static_cast<long long>(bytes.size())) << "every counted byte is consumed";
    }
}

TEST(StreamEncoding, StringCountLimits) {
    // A negative count is the empty string and consumes only the count.
    {
        // Four 0xFF bytes read as -1; the trailing 'z' stays unread at position 4.
        const unsigned char bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 'z'};
        CMemoryReader in(bytes, sizeof bytes);
        CString text("old");
        ASSERT_EQ(in.readString(text), 0u);
        EXPECT_TRUE(text.empty());
        long long pos = 0;
        in.getPosition(pos);
        EXPECT_EQ(pos, 4);
    }
    // 61441 fails having consumed only the count; the string is left empty.
    {
        // Read lowest byte first, these give 0xF001, which is 61441, one past the largest accepted
        // count.
        const unsigned char bytes[] = {0x01, 0xF0, 0x00, 0x00, 'z'};
        CMemoryReader in(bytes, sizeof bytes);
        CString text("old");
        EXPECT_EQ(takeFirstErrorLine(in.readString(text)), "String length 61441 too long in readString().");
        EXPECT_TRUE(text.empty());
        long long pos = 0;
        in.getPosition(pos);
        EXPECT_EQ(pos, 4);
    }
    // 61440 itself is accepted.
    {
        // 0xF000 is 61440; resize fills the payload with 'q' up to exactly that many bytes after
        // the count.
        std::vector<unsigned char> bytes = {0x00, 0xF0, 0x00, 0x00};
        bytes.resize(4 + 61440, 'q');
        CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        CString text;
        ASSERT_EQ(in.readString(text), 0u);
        EXPECT_EQ(text.length(), 61440);
    }
    // A count beyond the data fails and leaves the string empty.
    {
        // Count 10 with only two payload bytes: the failure is reported at position 4, just after
        // the count, against a size of 6.
        const unsigned char bytes[] = {10, 0, 0, 0, 'a', 'b'};
        CMemoryReader in(bytes, sizeof bytes);
        CString text("old");
        EXPECT_EQ(takeFirstErrorLine(in.readString(text)),
                  "Premature end of memory resource while reading (pos 4, count 10, size 6).");
        EXPECT_TRUE(text.empty());
    }
}

TEST(StreamEncoding, WriteStringRefusesWhatNoReaderAccepts) {
    const CString fits(std::string(61440, 'a').c_str());
    CollectingOutput out;
    // Exactly 61440 one-byte characters pass, giving the four count bytes plus the payload.
    ASSERT_EQ(out.writeString(fits), 0u);
    EXPECT_EQ(out.bytes.size(), 4u + 61440u);

    // 30721 two-byte characters are 61442 bytes of UTF-8.
    const CString tooLong(std::string(30721, '\xE9').c_str());
    // The limit applies to the encoded byte length and is checked before anything is sent: the
    // refused writer received no bytes at all, not even the count.
    CollectingOutput refused;
    EXPECT_EQ(takeFirstErrorLine(refused.writeString(tooLong)), "String length 61442 too long in writeString().");
    EXPECT_TRUE(refused.bytes.empty());
}

// assign with an explicit length keeps the embedded zero. Writing stops there, and the count
// covers only what came before it: 2 for "ab", 3 for the single wide character.
TEST(StreamEncoding, WriteStringStopsAtAZeroCharacter) {
    CString s;
    s.assign("ab\0cd", 5);
    EXPECT_EQ(writtenString(s), (std::vector<unsigned char>{2, 0, 0, 0, 'a', 'b'}));
    CString w;
    const wchar_t chars[] = {0x20AC, 0, 0x41};
    w.assign(chars, 3);
    EXPECT_EQ(writtenString(w), (std::vector<unsigned char>{3, 0, 0, 0, 0xE2, 0x82, 0xAC}));
}

// writeText sends the UTF-8 bytes with no count prefix and hands them to the output in pieces of
// at most 128 bytes; how they are split must not change the byte sequence.
TEST(StreamEncoding, WriteTextSendsTheSameBytesHoweverItIsCut) {
    // 300 one-byte characters plus the terminator.
    CollectingOutput out;
    ASSERT_EQ(out.writeText(CString(std::string(300, 'k').c_str()), true), 0u);
    ASSERT_EQ(out.bytes.size(), 301u);
    EXPECT_EQ(out.bytes.back(), 0);
    EXPECT_EQ(std::count(out.bytes.begin(), out.bytes.end() - 1, 'k'), 300);
    for (int size : out.callSizes)
        EXPECT_LE(size, 128);

    // Mixed lengths across the 128-byte staging boundaries.
    std::vector<wchar_t> chars;
    std::vector<unsigned char> expected;
    for (int i = 0; i < 500; ++i) {
        // Cycles through characters of 1, 2, 3 and 4 UTF-8 bytes, 10 bytes per four characters.
        // The 500 characters therefore make 1250 bytes, spanning several 128-byte pieces with
        // sequences of every length along the way.
        const wchar_t c = (i % 4 == 0) ? 0x41 : (i % 4 == 1) ? 0xE9 : (i % 4 == 2) ? 0x20AC : 0x1F600;
        chars.push_back(c);
        if (c == 0x41)
            expected.push_back(0x41);
        else if (c == 0xE9)
            expected.insert(expected.end(), {0xC3, 0xA9});
        else if (c == 0x20AC)
            expected.insert(expected.end(), {0xE2, 0x82, 0xAC});
        else
            expected.insert(expected.end(), {0xF0, 0x9F, 0x98, 0x80});
    }
    CString wide;
    wide.assign(chars.data(), static_cast<int>(chars.size()));
    CollectingOutput mixed;
    // With the flag false no terminator is added, so the bytes must equal the expected sequence
    // exactly.
    ASSERT_EQ(mixed.writeText(wide, false), 0u);
    EXPECT_EQ(mixed.bytes, expected);
}

// An 8-bit character above 127 is taken as that code point and encoded in two bytes, while 0x7F
// stays a single byte.
TEST(StreamEncoding, WriteTextOfAnEightBitStringEncodesHighBytes) {
    CollectingOutput out;
    ASSERT_EQ(out.writeText(CString("\xFF\x7F"), false), 0u);
    EXPECT_EQ(out.bytes, (std::vector<unsigned char>{0xC3, 0xBF, 0x7F}));
}

TEST(StreamEncoding, WriteFailuresArePassedOn) {
    CollectingOutput out;
    // The second write call refuses. The output's own message comes first in the chain, followed
    // by a location line from the output stream source.
    out.failOnCall = 2;
    // The count goes out, then the bytes are refused.
    const std::string text = takeErrorText(out.writeString(CString("abc")));
    EXPECT_EQ(text.substr(0, text.find('\n')), "write refused");
    EXPECT_NE(text.find("Sources/Core/COutputStream( "), std::string::npos);
}

TEST(StreamEncoding, ASCIIStrings) {
    CollectingOutput out;
    // writeASCIIString writes the count and then each 8-bit character as one raw byte, so 0xE9 is
    // not UTF-8 encoded.
    ASSERT_EQ(out.writeASCIIString(CString("A\xE9z")), 0u);
    EXPECT_EQ(out.bytes, (std::vector<unsigned char>{3, 0, 0, 0, 'A', 0xE9, 'z'}));

    CollectingOutput refused;
    // A wide string is refused for its width alone, even with only plain letters, and before any
    // write call is made.
    const CString hi = wide({'h', 'i'});
    EXPECT_EQ(takeFirstErrorLine(refused.writeASCIIString(hi)), "Not an ASCII string 'hi' supplied.");
    EXPECT_TRUE(refused.callSizes.empty());
}

TEST(StreamEncoding, StringFields) {
    const unsigned char bytes[] = {0x61, 0x62, 0x63, 0x00, 0x78, 0x79, 0x7A, 0x00, 'n', 'o', 'z', 'e', 'r', 'o'};
    CMemoryReader in(bytes, sizeof bytes);
    CString text = wide({0x20AC});
    // The read consumes the whole 8-byte field even though the text ends at the first zero byte;
    // the result is 8-bit although the target was wide.
    ASSERT_EQ(in.readStringField(8, text), 0u);
    EXPECT_FALSE(text.isWide());
    EXPECT_STREQ(text.c_str(), "abc");
    long long pos = 0;
    in.getPosition(pos);
    EXPECT_EQ(pos, 8);
    // No zero byte: all characters are kept.
    ASSERT_EQ(in.readStringField(6, text), 0u);
    EXPECT_STREQ(text.c_str(), "nozero");
    // Past the end: fails, the text is empty.
    in.setPosition(10);
    EXPECT_NE(takeErrorLineCount(in.readStringField(8, text)), 0);
    EXPECT_TRUE(text.empty());
    // A negative length is refused.
    in.setPosition(0);
    EXPECT_EQ(takeFirstErrorLine(in.readStringField(-1, text)), "Invalid string field length -1.");
}

// A request for more than the stream holds is an error, not a short read: count keeps 8 rather
// than dropping to 3, and this input offers no direct data pointer.
TEST(StreamEncoding, BaseReadStreamedIsAnExactRead) {
    ExactInput in({1, 2, 3});
    unsigned char buf[8];
    int count = 8;
    EXPECT_EQ(takeFirstErrorLine(in.readStreamed(buf, count)), "read past end");
    EXPECT_EQ(count, 8);
    count = 3;
    ASSERT_EQ(in.readStreamed(buf, count), 0u);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(in.getDataPtr(), nullptr);
}
