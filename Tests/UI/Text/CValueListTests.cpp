// The value list: the rebuild (empty value, manual items, producer, capacity,
// separator cut), the silent identical rebuild, the mark-up conversion, and the
// lists of the fixture description.
#include "UI/Text/ValueListTree.h"

#include <cwchar>

#include "Support/RecordingConsole.h"

namespace kortest {
namespace {

using kor::CString;
using kor::CValueList;

typedef std::vector<std::string> Texts;

class ValueList : public ValueListTree {
protected:
    CProducerList* producer(const AttributeList& attributes, const Texts& items) {
        CProducerList* list = make<CProducerList>("test:value-list", "list", attributes);
        list->setItems(items);
        EXPECT_EQ(takeChain(list->doUpdateValues()), Texts{});
        return list;
    }
};

// "ui-scale-titles" as the product's editor writes it: three paragraphs, no
// leading items, titles and raw values alike.
TEST_F(ValueList, ScaleTitlesOfTheDescriptionAreItsThreeParagraphs) {
    auto* list = find<CValueList>("ui.ui-scale-titles");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(list->values), (Texts{"80%", "100%", "125%"}));
    EXPECT_EQ(texts(list->rawValues), (Texts{"80%", "100%", "125%"}));
    EXPECT_EQ(list->manualCount, 0);
}

// With "is-add-manual-items" on this class its children are the manual items and,
// again, the producer's items.
TEST_F(ValueList, ManualItemsOnThePlainListAppearTwice) {
    auto* list = find<CValueList>("ui.twice");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(texts(list->values), (Texts{"one", "two", "one", "two"}));
    EXPECT_EQ(list->manualCount, 2);
}

// One rebuild per case: attributes, the producer's items, and the published lists.
TEST_F(ValueList, RebuildTableOfEmptyValueSeparatorAndCapacity) {
    struct Case {
        const char* name;
        AttributeList attributes;
        Texts items;
        Texts titles;
        Texts raw;
        int manualCount;
    };
    const Case cases[] = {
        {"empty value first", {{"add-empty-value", "true"}}, {"a", "b"}, {"---", "a", "b"}, {"---", "a", "b"}, 1},
        {"separator cut at the last one",
         {{"separator-char", ";"}},
         {"Low;3", "a;b;7", "whole", ";5"},
         {"Low", "a;b", "whole", ""},
         {"Low;3", "a;b;7", "whole", ";5"},
         0},
        {"the empty value takes part in the cut",
         {{"separator-char", "-"}, {"add-empty-value", "true"}},
         {"x-1"},
         {"--", "x"},
         {"---", "x-1"},
         1},
        {"separator of two characters",
         {{"separator-char", "::"}},
         {"a::b::c", "a:b", "::"},
         {"a::b", "a:b", ""},
         {"a::b::c", "a:b", "::"},
         0},
        {"capacity 2 keeps the leading item and two",
         {{"max-capacity", "2"}, {"add-empty-value", "true"}},
         {"1", "2", "3", "4", "5"},
         {"---", "1", "2"},
         {"---", "1", "2"},
         1},
        {"capacity 0 keeps all", {{"max-capacity", "0"}}, {"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"}, 0},
        {"negative capacity keeps all", {{"max-capacity", "-4"}}, {"1", "2"}, {"1", "2"}, {"1", "2"}, 0},
        {"nothing at all", {}, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProducerList* list = producer(c.attributes, c.items);
        EXPECT_EQ(texts(list->values), c.titles);
        EXPECT_EQ(texts(list->rawValues), c.raw);
        EXPECT_EQ(list->manualCount, c.manualCount);
        list->release();
    }
}

// Strings of 32-bit characters are searched and cut by character, and compare
// equal to 8-bit strings of the same characters.
TEST_F(ValueList, WideItemsAreCutByCharacter) {
    CProducerList* list = make<CProducerList>("test:value-list", "list", {{"separator-char", ";"}});
    const wchar_t wide[] = L"Gr\u00f6\u00dfe\u2192;7";
    list->produce.add().assign(wide, static_cast<int>(std::wcslen(wide)));
    list->produce.add(CString("plain;1"));
    ASSERT_EQ(takeChain(list->doUpdateValues()), Texts{});
    ASSERT_EQ(list->values.getCount(), 2);
    EXPECT_EQ(list->values[0].length(), 6);
    EXPECT_EQ(list->values[0].charAt(5), 0x2192);
    EXPECT_EQ(str(list->values[1]), "plain");
    record(list, "values-changed");
    // The same characters in 8-bit form where they fit: the plain item is unchanged.
    list->produce[1] = CString("plain;1");
    ASSERT_EQ(takeChain(list->doUpdateValues()), Texts{});
    EXPECT_EQ(heard(), 0u);
}

// "values-changed" only on a real change: an identical rebuild is silent, a
// change of a raw value alone (the title the same) announces.
TEST_F(ValueList, IdenticalRebuildIsSilentARawOnlyChangeAnnounces) {
    CProducerList* list = producer({{"separator-char", ";"}}, {"Low;1", "High;2"});
    record(list, "values-changed");
    ASSERT_EQ(takeChain(list->doUpdateValues()), Texts{});
    EXPECT_EQ(heard(), 0u);
    list->setItems({"Low;1", "High;3"});
    ASSERT_EQ(takeChain(list->doUpdateValues()), Texts{});
    EXPECT_EQ(heard(), 1u);
    EXPECT_EQ(texts(list->values), (Texts{"Low", "High"}));
    EXPECT_EQ(texts(list->rawValues), (Texts{"Low;1", "High;3"}));
    list->setItems({"Low;1"});
    ASSERT_EQ(takeChain(list->onUpdateValues()), Texts{});
    EXPECT_EQ(heard(), 2u);
    EXPECT_EQ(texts(list->values), Texts{"Low"});
}

// "update-values" rebuilds; "max-capacity" rebuilds only when its value changes.
TEST_F(ValueList, CapacityChangeRebuildsOnlyForANewValue) {
    CProducerList* list = producer({{"max-capacity", "3"}}, {"1", "2", "3", "4"});
    const int before = list->produced;
    ASSERT_EQ(takeChain(list->setAttribute(CString("max-capacity"), 3, true)), Texts{});
    EXPECT_EQ(list->produced, before);
    ASSERT_EQ(takeChain(list->setAttribute(CString("max-capacity"), 1, true)), Texts{});
    EXPECT_EQ(list->produced, before + 1);
    EXPECT_EQ(texts(list->values), Texts{"1"});
    ASSERT_EQ(takeChain(list->runEvent(CString("update-values"))), Texts{});
    EXPECT_EQ(list->produced, before + 2);
}

// A failing producer: the error comes back with the list's line, the published
// lists stay, nothing is announced; manualCount already holds the new count.
TEST_F(ValueList, FailingProducerLeavesThePublishedListsAndSendsNothing) {
    CProducerList* list = producer({}, {"kept"});
    record(list, "values-changed");
    list->addEmptyValue = true;
    list->failure = "no source";
    const Texts lines = takeChain(list->doUpdateValues());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "no source");
    EXPECT_EQ(lines[2].rfind("Sources/UI/CValueList( ", 0), 0u) << lines[2];
    EXPECT_EQ(texts(list->values), Texts{"kept"});
    EXPECT_EQ(list->manualCount, 1);
    EXPECT_EQ(heard(), 0u);
}

// Users that fill values themselves announce them with sendValuesChanged.
TEST_F(ValueList, SendValuesChangedAnnouncesValuesFilledByTheUser) {
    CProducerList* list = producer({}, {});
    record(list, "values-changed");
    list->values.add(CString("meter"));
    ASSERT_EQ(takeChain(list->sendValuesChanged()), Texts{});
    EXPECT_EQ(heard(), 1u);
}

// The mark-up conversion of each holder of the fixture description.
TEST_F(ValueList, MarkupConversionTable) {
    const std::pair<const char*, Texts> cases[] = {
        {"runs-and-break", {"a[BR]b"}},
        {"paragraph-and-its-run", {"x", "y"}},
        {"runs-join-the-paragraph", {"ab", "c"}},
        {"empty-paragraph", {}},
        {"other-class-skipped", {"ab"}},
        {"nested-paragraphs", {"outer", "inner", "tail", "last"}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        kor::CObject* holder = root->findObjectInternal(CString("ui.markup.") + name);
        ASSERT_NE(holder, nullptr);
        CValueList::CStringList out;
        out.add(CString("before"));
        CValueList::convertObjectToStrings(holder, out);
        Texts all = {"before"};
        all.insert(all.end(), expected.begin(), expected.end());
        EXPECT_EQ(texts(out), all);
    }
}

// A list without its attributes (a tag without the class template) reads the
// defaults, with the object model's log lines, and still builds.
TEST_F(ValueList, MissingAttributesReadAsDefaults) {
    registerClass<CValueList>("test:bare-value-list");
    RecordingConsole console;
    CValueList* list = nullptr;
    ASSERT_EQ(takeChain(root->createChild(list, "test:bare-value-list", "bare", false, nullptr, nullptr)), Texts{});
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->addEmptyValue);
    EXPECT_FALSE(list->addManualItems);
    EXPECT_TRUE(list->separator.empty());
    EXPECT_EQ(list->values.getCount(), 0);
    bool logged = false;
    for (const std::string& line : console.lines())
        logged = logged || line.find("attr not found: add-empty-value (bool)") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(ValueListSeparator, FindSeparatorGivesTheLastOccurrence) {
    const struct {
        const char* text;
        const char* separator;
        int position;
    } cases[] = {{"a;b;c", ";", 3}, {";", ";", 0}, {"abc", ";", -1}, {"abc", "", -1},
                 {"", ";", -1},     {"a::b", "::", 1}, {":::", "::", 1}, {"a", "ab", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CValueList::findSeparator(CString(c.text), CString(c.separator)), c.position)
            << c.text << " " << c.separator;
}

} // namespace
} // namespace kortest
