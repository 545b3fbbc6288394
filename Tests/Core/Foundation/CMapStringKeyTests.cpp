/*
 * Tests CMap with CString keys: 8-bit and wide strings holding the same characters are one key,
 * traversal follows character codes, random inserts, removals and lookups agree with std::map, and
 * copying a map copies its string values deeply. A helper turns a traversal into ASCII
 * std::strings so key order can be compared with a vector.
 */
#include "Core/Foundation/CMap.h"
#include "Core/Text/CString.h"
#include "Support/WideText.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <random>
#include <string>
#include <vector>

using kor::CMap;
using kor::CString;
using kortest::wide;

namespace {

// Walks getFirstNode/getNextNode until null and converts each key with convertToASCII, so wide and
// 8-bit keys come out in one form.
std::vector<std::string> stringKeysInOrder(const CMap<CString, int>& map) {
    std::vector<std::string> keys;
    for (auto* n = map.getFirstNode(); n; n = map.getNextNode(n))
        keys.push_back(n->key.convertToASCII().c_str());
    return keys;
}

} // namespace

TEST(CMapStringKeys, EightBitAndWideKeysWithTheSameCharactersAreOneKey) {
    CMap<CString, int> map;
    auto* node = map.insertNode(CString("gain"));
    node->value = 4;
    EXPECT_FALSE(node->key.isWide());
    // The wide form finds the 8-bit node, so no second node is made and the key keeps its 8-bit
    // width.
    EXPECT_EQ(map.insertNode(wide(L"gain")), node);
    EXPECT_EQ(map.findNode(wide(L"gain")), node);
    EXPECT_EQ(map.getCount(), 1);

    CMap<CString, int> wideKeys;
    auto* wideNode = wideKeys.insertNode(wide(L"mix"));
    EXPECT_TRUE(wideNode->key.isWide()) << "a key keeps the width of the string it was built from";
    // A C text finds the wide key holding the same characters.
    EXPECT_EQ(wideKeys.insertNode("mix"), wideNode);
    EXPECT_EQ(wideKeys.findNode("mix"), wideNode);
    EXPECT_EQ(wideKeys.getCount(), 1);
    // A C text with no matching wide key adds a new node.
    auto* fromText = wideKeys.insertNode("level");
    EXPECT_FALSE(fromText->key.isWide()) << "a key built from a C text is 8-bit";
}

TEST(CMapStringKeys, TraversalIsInCharacterCodeOrder) {
    CMap<CString, int> map;
    for (const char* key : {"b", "a", "ab", "B", "", "abc", "A", "Z", "aa"})
        map.insertNode(key);
    map.insertNode(wide(L"\x100"));
    map.insertNode(wide(L"a\xE9"));
    map.insertNode("a\xE9"); // the same as the wide key above
    // Nine C texts plus two wide keys give 11, not 12, because the 8-bit "a\xE9" joins the wide
    // key of the same characters.
    EXPECT_EQ(map.getCount(), 11);
    // Empty first, capitals before small letters, a prefix before its extensions ("a" < "aa" <
    // "ab" < "abc"), and "a\xE9" after "abc" because its second code is above 'b'.
    const std::vector<std::string> expected = {"", "A", "B", "Z", "a", "aa", "ab", "abc", "a\xE9", "b", std::string(1, '\0')};
    std::vector<std::string> keys = stringKeysInOrder(map);
    ASSERT_EQ(keys.size(), expected.size());
    // Stops before the last entry: the U+0100 key is checked at the next line through isWide, not
    // through its ASCII form.
    for (std::size_t i = 0; i + 1 < expected.size(); ++i)
        EXPECT_EQ(keys[i], expected[i]) << i;
    EXPECT_TRUE(map.getNextNode(map.findNode(CString("b")))->key.isWide()) << "U+0100 sorts last";
}

TEST(CMapStringKeys, CTextAndStringLookupsAgreeWithStdMap) {
    // Random keys over a small alphabet, some wide, looked up as CString and as C text.
    std::mt19937 random(11);
    CMap<CString, int> map;
    std::map<std::string, int> reference;
    for (int step = 0; step < 5000; ++step) {
        std::string text;
        const int length = static_cast<int>(random() % 4);
        for (int i = 0; i < length; ++i)
            text.push_back("aAb\xE9"[random() % 4]);
        CString key;
        if (random() % 2) {
            // Each byte is widened through unsigned char. Where char is signed, a byte above 127
            // would otherwise become a negative wchar_t and no longer match the 8-bit key.
            std::wstring w(text.begin(), text.end());
            for (wchar_t& c : w)
                c = static_cast<wchar_t>(static_cast<unsigned char>(c));
            key = wide(w.c_str());
        } else {
            key = text.c_str();
        }
        switch (random() % 3) {
        case 0: {
            auto* node = random() % 2 ? map.insertNode(key) : map.insertNode(text.c_str());
            // The reference keeps the step of the first insert only, so an insert of a present key
            // must return the node holding that first value.
            if (reference.emplace(text, step).second)
                node->value = step;
            ASSERT_EQ(node->value, reference[text]);
            break;
        }
        case 1:
            map.remove(key);
            reference.erase(text);
            break;
        default: {
            auto* byString = map.findNode(key);
            auto* byText = map.findNode(text.c_str());
            ASSERT_EQ(byString, byText);
            ASSERT_EQ(byString != nullptr, reference.count(text) == 1);
        }
        }
        ASSERT_EQ(map.getCount(), static_cast<int>(reference.size()));
    }
    std::vector<std::string> expected;
    for (auto& entry : reference)
        expected.push_back(entry.first);
    // std::string compares its bytes as unsigned char, so the reference order is also
    // character-code order.
    EXPECT_EQ(stringKeysInOrder(map), expected);
}

TEST(CMapStringKeys, StringValuesCopyDeeply) {
    CMap<CString, CString> map;
    map.insertNode("name")->value = "Deep";
    map.insertNode("long")->value = "a value long enough to leave the inline buffer of the string";
    CMap<CString, CString> copy(map);
    copy.findNode("name")->value = "changed";
    EXPECT_EQ(map.findNode("name")->value, CString("Deep"));
    EXPECT_EQ(copy.findNode("long")->value, map.findNode("long")->value);
    // Different buffers show the copy did not share the long value's storage.
    EXPECT_NE(copy.findNode("long")->value.c_str(), map.findNode("long")->value.c_str());
}
