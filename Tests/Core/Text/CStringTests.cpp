// The string value: storage rule, widths, construction, UTF-8, order, sub-strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Text/CString.h"
#include "Support/WideText.h"

using kor::CString;
using kortest::wide;
using kortest::wideOf;

namespace {

// Reads every character through charAt into 32-bit codes, so tests can compare 8-bit and wide
// strings the same way; an empty string gives an empty vector.
std::vector<int32_t> codes(const CString& s) {
    std::vector<int32_t> out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(s.charAt(i));
    return out;
}

// Decodes the given bytes with whichever assignUTF8 overload counted selects: the counted one with
// the byte count, or the terminated one after a zero byte is added.
CString utf8(std::initializer_list<unsigned char> bytes, bool counted) {
    std::vector<unsigned char> v(bytes);
    CString s;
    if (counted) {
        s.assignUTF8(v.data(), static_cast<int>(v.size()));
    } else {
        // The terminated overload needs an end marker; for an empty list the buffer becomes just
        // this zero byte.
        v.push_back(0);
        s.assignUTF8(v.data());
    }
    return s;
}

// Relies on charAt accepting index length and returning the terminator, which must be zero at
// either width.
void expectTerminated(const CString& s) {
    EXPECT_EQ(s.charAt(s.length()), 0);
}

} // namespace

// The default, null-pointer, empty-literal and shared empty forms must be indistinguishable:
// 8-bit, inline, length 0, and equal in comparison.
TEST(CString, EmptyFormsAreInlineEightBitAndEqual) {
    const CString fromDefault;
    const CString fromNull(static_cast<const char*>(nullptr));
    const CString fromEmpty("");
    for (const CString* s : {&fromDefault, &fromNull, &fromEmpty, &CString::EmptyString}) {
        EXPECT_EQ(s->length(), 0);
        EXPECT_FALSE(s->isWide());
        EXPECT_TRUE(s->isInline());
        EXPECT_STREQ(s->c_str(), "");
    }
    EXPECT_EQ(fromDefault.compare(fromNull), 0);
    EXPECT_EQ(fromNull.compare(fromEmpty), 0);
    EXPECT_EQ(fromEmpty.compare(CString::EmptyString), 0);
}

// A static of another kind that copies EmptyString during dynamic initialisation
// must see a complete empty string (constant initialisation).
static const CString CopiedAtStartUp(CString::EmptyString);

TEST(CString, EmptyStringIsReadyBeforeDynamicInitialisation) {
    EXPECT_EQ(CopiedAtStartUp.length(), 0);
    EXPECT_TRUE(CopiedAtStartUp.isInline());
    EXPECT_STREQ(CopiedAtStartUp.c_str(), "");
}

// Both limits fill a 48-byte inline buffer: 47 bytes plus terminator, or (11 + 1) characters of 4
// bytes each; one more character moves the text to the heap.
TEST(CString, StorageRuleInlineLimitsAndHeapSlack) {
    const std::string t47(47, 'a');
    const std::string t48(48, 'a');
    CString s47(t47.c_str());
    CString s48(t48.c_str());
    EXPECT_TRUE(s47.isInline());
    EXPECT_FALSE(s48.isInline());
    EXPECT_EQ(s48.capacity(), 57); // 49 needed + 8 slack
    EXPECT_STREQ(s48.c_str(), t48.c_str());

    // The source has no terminator of its own, so each counted assign must write one after the
    // copied characters.
    const std::vector<wchar_t> w12(12, L'x');
    CString w11;
    w11.assign(w12.data(), 11);
    CString w12s;
    w12s.assign(w12.data(), 12);
    EXPECT_TRUE(w11.isInline());
    EXPECT_FALSE(w12s.isInline());
    EXPECT_EQ(w12s.capacity(), 84); // 52 needed + 32 slack
    expectTerminated(w11);
    expectTerminated(w12s);
}

// setLength keeps the block while its capacity is below twice the new need (length + 1), and
// otherwise shrinks it to exactly that need, with no slack.
TEST(CString, StorageRuleShrinksOnlyAtTwiceTheNeed) {
    CString s(std::string(48, 'b').c_str());
    ASSERT_EQ(s.capacity(), 57);
    s.setLength(30, true);
    EXPECT_EQ(s.capacity(), 57); // 57 < 2 x 31
    EXPECT_EQ(s.length(), 30);
    EXPECT_EQ(std::string(s.c_str()), std::string(30, 'b'));
    // The need is 21, and 57 is at least 42, so the block is cut to 21.
    s.setLength(20, true);
    EXPECT_EQ(s.capacity(), 21); // exactly what is needed
    EXPECT_FALSE(s.isInline());  // never back inline
    EXPECT_EQ(std::string(s.c_str()), std::string(20, 'b'));
    // The need is 1 and 21 is at least 2, so the block shrinks to 1 byte but stays on the heap.
    s.setLength(0, false);
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.capacity(), 1);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(CString, AppendingOneCharacterAtATimeReallocatesEveryNinth) {
    CString s(std::string(48, 'c').c_str());
    std::vector<int> capacities;
    for (int i = 0; i < 18; ++i) {
        s.append("d");
        capacities.push_back(s.capacity());
    }
    // 57 holds 56 characters: appends 1..8 keep it, the 9th grows to 58 + 8.
    EXPECT_EQ(capacities[7], 57);
    EXPECT_EQ(capacities[8], 66);
    // Capacity 66 holds 65 characters, reached after the 17th append, so it is unchanged up to
    // index 16.
    EXPECT_EQ(capacities[16], 66);
    // The 18th append needs 67 bytes and grows to 67 + 8 = 75.
    EXPECT_EQ(capacities[17], 75);
    EXPECT_EQ(s.length(), 66);
    expectTerminated(s);
}

// Copying and assigning replace the target's width with the source's in both directions, whether
// the target is inline or on the heap.
TEST(CString, CopyAndAssignmentTakeTheSourceWidth) {
    CString narrow("plain");
    CString w = wide({0x41, 0x20AC, 0x42});

    CString a("abc");
    a = w;
    EXPECT_TRUE(a.isWide());
    EXPECT_EQ(codes(a), (std::vector<int32_t>{0x41, 0x20AC, 0x42}));
    expectTerminated(a);

    a = narrow;
    EXPECT_FALSE(a.isWide());
    EXPECT_STREQ(a.c_str(), "plain");

    // A long 8-bit heap target taking a short wide source: the terminator word must fit.
    CString big(std::string(100, 'z').c_str());
    big = w;
    EXPECT_TRUE(big.isWide());
    EXPECT_EQ(codes(big), codes(w));
    expectTerminated(big);

    CString copy(w);
    EXPECT_TRUE(copy.isWide());
    EXPECT_EQ(copy.compare(w), 0);

    // Assignment from a reference to itself must keep the text intact.
    CString self("self");
    const CString& alias = self;
    self = alias;
    EXPECT_STREQ(self.c_str(), "self");
}

// A move leaves the source empty, inline and 8-bit, whether it held a heap block or inline wide
// characters.
TEST(CString, MoveLeavesTheSourceEmptyAndNarrow) {
    CString heap(std::string(60, 'h').c_str());
    CString moved(static_cast<CString&&>(heap));
    EXPECT_EQ(moved.length(), 60);
    EXPECT_EQ(heap.length(), 0);
    EXPECT_TRUE(heap.isInline());
    EXPECT_STREQ(heap.c_str(), "");

    CString target(std::string(80, 't').c_str());
    CString inlineWide = wide({1, 2, 3});
    // A narrow heap target takes over an inline wide source, so the width must follow the moved
    // characters.
    target = static_cast<CString&&>(inlineWide);
    EXPECT_TRUE(target.isWide());
    EXPECT_EQ(codes(target), (std::vector<int32_t>{1, 2, 3}));
    expectTerminated(target);
    EXPECT_FALSE(inlineWide.isWide());
    EXPECT_EQ(inlineWide.length(), 0);
}

TEST(CString, AssignCountedBytesAndWideCharacters) {
    CString s;
    const char bytes[] = {'a', 0, 'b'};
    // A counted assign keeps embedded zero bytes as part of the length.
    s.assign(bytes, 3);
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(codes(s), (std::vector<int32_t>{'a', 0, 'b'}));
    expectTerminated(s);

    const wchar_t low[] = {L'a', L'b'};
    s.assign(low, 2);
    EXPECT_TRUE(s.isWide()); // even when every character is below 256
    EXPECT_EQ(codes(s), (std::vector<int32_t>{'a', 'b'}));

    // Assigning a C string goes back to 8-bit; a null pointer gives an empty string.
    s = "back";
    EXPECT_FALSE(s.isWide());
    EXPECT_STREQ(s.c_str(), "back");
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.length(), 0);
}

// Each assign and append here reads from the string's own storage, so copying must not overwrite
// source characters before they have been read.
TEST(CString, AssignFromItsOwnCharacters) {
    CString s(std::string("0123456789").append(60, 'x').c_str());
    // A heap string with 70 characters takes 3 of its own characters starting at offset 2.
    s.assign(s.c_str() + 2, 3);
    EXPECT_STREQ(s.c_str(), "234");
    // Inline, the text ahead of or behind the start of its own characters, and
    // all of them (zero bytes included).
    CString in("0123456789");
    in.assign(in.c_str() + 3, 5);
    EXPECT_STREQ(in.c_str(), "34567");
    EXPECT_EQ(in.length(), 5);
    in.assign(in.c_str(), 5);
    EXPECT_STREQ(in.c_str(), "34567");
    CString zeros;
    zeros.assign("a\0b\0", 4);
    // This takes zero, 'b', zero from offset 1. The count, not a zero byte, sets the length, so
    // index 3 is the terminator.
    zeros.assign(zeros.c_str() + 1, 3);
    EXPECT_EQ(zeros.length(), 3);
    EXPECT_EQ(zeros.charAt(1), 'b');
    EXPECT_EQ(zeros.charAt(3), 0);
    EXPECT_TRUE(zeros.isInline());
    CString t("prefix-");
    // Appending a C string reads up to its first zero, which here is the old end, before the text
    // grows.
    t.append(t.c_str());
    EXPECT_STREQ(t.c_str(), "prefix-prefix-");
    CString v("abc");
    v.append(v);
    // After the first append v is "abcabc"; offset 4 is "bc", giving 8 characters, which still fit
    // inline.
    v.append(v.c_str() + 4);
    EXPECT_STREQ(v.c_str(), "abcabcbc");
    EXPECT_TRUE(v.isInline());
    CString u(std::string(50, 'u').c_str());
    // A 50-character heap string appends itself, so the block grows while it is also the source.
    u.append(u);
    EXPECT_EQ(std::string(u.c_str()), std::string(100, 'u'));
}

// forceUnicodeNoCheck widens the characters where they are stored; bytes are read as unsigned, so
// 0xE9 becomes 0xE9 and not a negative code.
TEST(CString, WideningAndNarrowingInPlace) {
    CString s("h\xE9llo");
    s.forceUnicodeNoCheck();
    EXPECT_TRUE(s.isWide());
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(codes(s), (std::vector<int32_t>{'h', 0xE9, 'l', 'l', 'o'})); // no sign extension
    expectTerminated(s);

    // 20 characters widen to 84 bytes: out of the inline buffer into a block of exactly that.
    CString t(std::string(20, 'q').c_str());
    t.forceUnicodeNoCheck();
    EXPECT_FALSE(t.isInline());
    EXPECT_EQ(t.capacity(), 84);
    EXPECT_EQ(t.length(), 20);
    EXPECT_EQ(t.charAt(19), 'q');
    expectTerminated(t);

    // On the heap: a block smaller than needed grows to exactly (length + 1) x 4.
    CString h(std::string(60, 'r').c_str());
    ASSERT_EQ(h.capacity(), 69);
    h.forceUnicodeNoCheck();
    EXPECT_EQ(h.capacity(), 244);
    EXPECT_EQ(h.charAt(59), 'r');

    // Narrowing in place keeps the 244-byte block and rewrites the characters as bytes.
    h.forceASCIINoCheck();
    EXPECT_FALSE(h.isWide());
    EXPECT_EQ(h.capacity(), 244); // storage stays
    EXPECT_EQ(std::string(h.c_str()), std::string(60, 'r'));

    // Narrowing keeps the low 8 bits: 0x20AC gives 0xAC and 0x1FF gives 0xFF.
    CString n = wide({0x61, 0x20AC, 0x1FF});
    n.forceASCIINoCheck();
    EXPECT_EQ(codes(n), (std::vector<int32_t>{0x61, 0xAC, 0xFF}));
    EXPECT_TRUE(n.isInline());
}

// Appending or concatenating gives a wide result whenever either side is wide; narrow characters
// are widened by their unsigned byte values.
TEST(CString, AppendAndConcatenationWidths) {
    CString w = wide({0x20AC});
    w.append("xyz");
    ASSERT_TRUE(w.isWide());
    EXPECT_EQ(codes(w), (std::vector<int32_t>{0x20AC, 0x78, 0x79, 0x7A}));

    CString ab("ab");
    ab.append(wide({0x3A9}));
    ASSERT_TRUE(ab.isWide());
    EXPECT_EQ(codes(ab), (std::vector<int32_t>{0x61, 0x62, 0x3A9}));

    const CString narrow("n");
    const CString sum1 = narrow + wide({0x100});
    const CString sum2 = wide({0x100}) + narrow;
    EXPECT_TRUE(sum1.isWide());
    EXPECT_TRUE(sum2.isWide());
    EXPECT_EQ(codes(sum1), (std::vector<int32_t>{'n', 0x100}));
    EXPECT_EQ(codes(sum2), (std::vector<int32_t>{0x100, 'n'}));
    EXPECT_STREQ((narrow + "ice").c_str(), "nice");
    EXPECT_FALSE((narrow + "ice").isWide());

    // A char of 0xE9 is appended as code 0xE9, not sign-extended, on either width.
    const CString e9 = wideOf("a") + static_cast<char>(0xE9);
    EXPECT_EQ(e9.charAt(1), 0xE9);
    const CString e9n = narrow + static_cast<char>(0xE9);
    EXPECT_EQ(e9n.charAt(1), 0xE9);
}

TEST(CString, AppendAcrossTheInlineLimitKeepsCharacters) {
    // One wide character plus 40 appends of two characters makes 81, well past the inline limit of
    // 11 wide characters.
    CString s = wide({0x100});
    for (int i = 0; i < 40; ++i)
        s.append("ab");
    EXPECT_EQ(s.length(), 81);
    EXPECT_EQ(s.charAt(0), 0x100);
    EXPECT_EQ(s.charAt(80), 'b');
    expectTerminated(s);
    // 8-bit: inline up to 47 characters, by either append; the 48th moves it.
    CString n(std::string(40, 'n').c_str());
    n.append("1234");
    n.append(CString("567"));
    EXPECT_EQ(n.length(), 47);
    EXPECT_TRUE(n.isInline());
    n.append(CString("8"));
    EXPECT_FALSE(n.isInline());
    EXPECT_EQ(std::string(n.c_str()), std::string(40, 'n') + "12345678");
    expectTerminated(n);
}

// Each case also runs reversed and must give the opposite sign, so comparison is checked for
// antisymmetry across every mix of widths.
TEST(CString, CompareAcrossWidths) {
    struct Case {
        CString a, b;
        int sign;
    };
    const CString e9("\xE9");
    const std::vector<Case> cases = {
        {CString("abc"), wideOf("abc"), 0},
        {CString("ab"), CString("abc"), -1},
        {CString("ab"), wideOf("abc"), -1},
        {wideOf("ab"), CString("abc"), -1},
        {wideOf("ab"), wideOf("abc"), -1},
        {CString("b"), CString("abc"), 1},
        {wideOf("b"), CString("abc"), 1},
        {CString("b"), wideOf("abc"), 1},
        {wideOf("b"), wideOf("abc"), 1},
        {e9, CString("z"), 1},
        {e9, wide({0x20AC}), -1},
        {wide({0x20AC}), e9, 1},
        {CString(""), wideOf(""), 0},
        // 8-bit on both sides: bytes are unsigned, at the first place and after it.
        {CString(""), CString("a"), -1},
        {CString("a"), CString("a"), 0},
        {CString("abc"), CString("abc"), 0},
        {CString("a\xE9"), CString("az"), 1},
        {CString("az"), CString("a"), 1},
        // A proper prefix sorts first in every combination, even against a value
        // that is negative as a signed 32-bit number.
        {wideOf("a"), wide({'a', static_cast<wchar_t>(0x80000000u)}), -1},
        {CString("a"), wide({'a', static_cast<wchar_t>(0x80000000u)}), -1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const int r = cases[i].a.compare(cases[i].b);
        const int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
        EXPECT_EQ(sign, cases[i].sign) << "case " << i;
        const int back = cases[i].b.compare(cases[i].a);
        EXPECT_EQ(back < 0 ? -1 : (back > 0 ? 1 : 0), -cases[i].sign) << "case " << i << " reversed";
    }
    // A zero character ends the comparison.
    CString withZero;
    // Compare stops at the embedded zero, so "ab\0cd" equals "ab".
    withZero.assign("ab\0cd", 5);
    EXPECT_EQ(withZero.compare(CString("ab")), 0);
}

// A count of -1 or one past the end means the rest of the string; other negative counts and starts
// past the end or below 0 give nothing.
TEST(CString, SubstrRules) {
    const CString hello("hello");
    EXPECT_STREQ(hello.substr(1, -1).c_str(), "ello");
    EXPECT_STREQ(hello.substr(1, 100).c_str(), "ello");
    EXPECT_STREQ(hello.substr(1, 2).c_str(), "el");
    EXPECT_STREQ(hello.substr(0, 0).c_str(), "");
    EXPECT_EQ(hello.substr(5, -1).length(), 0);
    EXPECT_EQ(hello.substr(6, -1).length(), 0);
    EXPECT_EQ(hello.substr(2, -5).length(), 0);
    EXPECT_EQ(hello.substr(1, 0x7FFFFFFF).length(), 4); // no overflow of start + count
    EXPECT_EQ(hello.substr(-3, 2).length(), 0);         // a negative start reads nothing

    // A start equal to the length gives an empty string of the source's width; invalid arguments
    // give the shared 8-bit EmptyString instead.
    const CString w = wideOf("hello");
    EXPECT_TRUE(w.substr(5, -1).isWide());   // empty, of the source's width
    EXPECT_EQ(w.substr(5, -1).length(), 0);
    EXPECT_FALSE(w.substr(6, -1).isWide());  // EmptyString
    EXPECT_FALSE(w.substr(2, -5).isWide());
    EXPECT_TRUE(w.substr(0, 0).isWide());
    const CString mid = w.substr(1, 3);
    EXPECT_TRUE(mid.isWide());
    EXPECT_EQ(codes(mid), (std::vector<int32_t>{'e', 'l', 'l'}));
    expectTerminated(mid);
}

TEST(CString, ConvertToASCIICutsToLowBits) {
    // convertToASCII returns a new 8-bit string built from each character's low byte; 8-bit input
    // comes back unchanged.
    const CString a = wide({0x61, 0x20AC}).convertToASCII();
    EXPECT_FALSE(a.isWide());
    EXPECT_EQ(codes(a), (std::vector<int32_t>{0x61, 0xAC}));
    EXPECT_STREQ(CString("same").convertToASCII().c_str(), "same");
}

TEST(CString, Utf8DecodingTable) {
    struct Case {
        const char* name;
        CString decoded;
        bool wideResult;
        std::vector<int32_t> expected;
    };
    // The result is 8-bit only when every decoded code is below 256. C3 A9 decodes as (0x03 << 6)
    // | 0x29 = 0xE9. C3 41 is decoded without checking the continuation byte: (3 << 6) | 0x01 =
    // 0xC1. Stray bytes are skipped, an incomplete final sequence is dropped, and a decoded zero
    // ends the text.
    const std::vector<Case> cases = {
        {"two-byte latin", utf8({0xC3, 0xA9}, false), false, {0xE9}},
        {"three-byte euro", utf8({0xE2, 0x82, 0xAC}, false), true, {0x20AC}},
        {"mixed widens", utf8({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, true), true, {0x41, 0xE9, 0x20AC}},
        {"four-byte", utf8({0xF0, 0x9F, 0x8E, 0xB5, 0x21}, false), true, {0x1F3B5, 0x21}},
        {"four-byte max", utf8({0xF7, 0xBF, 0xBF, 0xBF}, true), true, {0x1FFFFF}},
        {"stray continuation", utf8({0x41, 0x80, 0x42}, false), false, {'A', 'B'}},
        {"stray F8..FF", utf8({0x41, 0xF8, 0xFF, 0x42}, true), false, {'A', 'B'}},
        {"overlong zero ends", utf8({0x41, 0xC0, 0x80, 0x42}, false), false, {'A'}},
        {"overlong slash kept", utf8({0xC0, 0xAF}, true), false, {'/'}},
        {"unchecked continuation", utf8({0xC3, 0x41}, true), false, {0xC1}},
        {"surrogate accepted", utf8({0xED, 0xA0, 0x80}, true), true, {0xD800}},
        {"cut off, counted", utf8({0x41, 0xC3}, true), false, {'A'}},
        {"cut off 4-byte, counted", utf8({0x41, 0xF0, 0x9F, 0x8E}, true), false, {'A'}},
        {"cut off, terminated", utf8({0x41, 0xC3}, false), false, {'A'}},
        {"cut off 3-byte, terminated", utf8({0x41, 0xE2, 0x82}, false), false, {'A'}},
        {"counted zero ends", utf8({0x41, 0x00, 0x42}, true), false, {'A'}},
        {"empty", utf8({}, true), false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.decoded.isWide(), c.wideResult) << c.name;
        EXPECT_EQ(codes(c.decoded), c.expected) << c.name;
        expectTerminated(c.decoded);
    }
}

TEST(CString, Utf8DecodingOfLongTextsAndReuse) {
    // 100 euro signs then 100 'a': grows its room 32 characters at a time and widens midway.
    std::string text(50, 'x');
    for (int i = 0; i < 100; ++i)
        text += "\xE2\x82\xAC";
    text += std::string(100, 'a');
    CString s = wideOf("previous content that is wide");
    s.assignUTF8(reinterpret_cast<const unsigned char*>(text.c_str()));
    ASSERT_TRUE(s.isWide());
    ASSERT_EQ(s.length(), 250);
    EXPECT_EQ(s.charAt(0), 'x');
    EXPECT_EQ(s.charAt(49), 'x');
    EXPECT_EQ(s.charAt(50), 0x20AC);
    EXPECT_EQ(s.charAt(149), 0x20AC);
    EXPECT_EQ(s.charAt(150), 'a');
    EXPECT_EQ(s.charAt(249), 'a');
    expectTerminated(s);

    // ISO 8859-1 texts stay 8-bit.
    s.assignUTF8(reinterpret_cast<const unsigned char*>("caf\xC3\xA9"));
    EXPECT_FALSE(s.isWide());
    EXPECT_STREQ(s.c_str(), "caf\xE9");
    // A null pointer decodes to an empty string.
    s.assignUTF8(nullptr);
    EXPECT_EQ(s.length(), 0);
}
