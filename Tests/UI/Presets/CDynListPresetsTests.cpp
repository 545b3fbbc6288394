// Preset lists on the loopback engine end: the two-level list (the fixed banks, the
// engine's programs and factory presets, the stored banks) and the flat one, names
// without their "id:" part, routing presets this plug-in cannot apply marked and
// disabled, choices sent to the engine only when they name something, the engine's
// reports, and the stored bank list read at start and again after any editor's
// write, a damaged or oversized list changing nothing.
#include "UI/Presets/CDynListPresets.h"

#include <gtest/gtest.h>

#include "Support/EditorTree.h"
#include "UI/Presets/PresetViewFixture.h"

namespace kortest {
namespace {

using kor::CDynListPresets;
using kor::CString;

// Rows of one generated list as std::string, so expectations compare against plain literals.
typedef std::vector<std::string> Texts;

// Each test opens its own editors and builds its lists inside them through the base fixture's add.
class PresetLists : public PresetViewFixture {
protected:
    // Registers the listener class under the name that updates() passes to add, so tests can count
    // a list's answers.
    PresetLists() { registerClass<CAnswerListener>("test:answer-listener"); }

    // Every list gets "interface-client" added to the given attributes, so a test that must lack
    // it calls add directly, as the last test does. The name defaults to "presets", so a test
    // building several lists in one editor passes its own.
    CDynListPresets* presets(link::Editor& editor, AttributeList attributes, const char* name = "presets") {
        attributes.push_back({"interface-client", "ui.interface-client"});
        return add<CDynListPresets>(editor, "ui:dynlist-presets", name, attributes);
    }
    // The main registry's list over the product's bank item.
    CDynListPresets* mainList(link::Editor& editor) {
        // Without "is-show-banks" the list is two-level: list 0 holds the banks, and their presets
        // are in lists 1 onward.
        return presets(editor, {{"param-registry", "plugin.param-registry"}, {"store-name", "shared-banks"}});
    }
    // Counts the list's "dynamic-list-updated".
    CAnswerListener* updates(link::Editor& editor, CDynListPresets* list) {
        auto* listener = add<CAnswerListener>(editor, "test:answer-listener", "updates", {});
        // The listener is bound by the list's full name, so each dynamic-list-updated the list
        // answers adds one entry to answers.
        listener->listenObject(list->getFullName(), CString("dynamic-list-updated"), CString("on-answer"));
        return listener;
    }
    // Calls generateList for one id and copies its rows in order; an id the list does not know
    // still yields rows, as the "Invalid list identifier" checks show.
    static Texts texts(CDynListPresets* list, int id) {
        kor::CStructArray<CString, 32> items;
        list->generateList(id, items);
        Texts out;
        for (const CString& item : items)
            out.push_back(str(item));
        return out;
    }
    // The items of a list that its records mark disabled (after generating it).
    static std::vector<int> disabled(CDynListPresets* list, int id) {
        std::vector<int> out;
        // itemRecords is filled by generateList, so without an earlier texts() call for the same
        // id this finds nothing and returns an empty vector.
        if (const auto* records = list->itemRecords.findNode(id))
            for (const auto& record : records->value)
                if (record.value.disabled)
                    out.push_back(record.key);
        return out;
    }
    // "activate-preset" as the popup's result reaches it; what the editor sent.
    std::vector<int> choose(link::Editor& editor, CDynListPresets* list, const AttributeList& params) {
        // Every parameter goes in as a string attribute, so a list-id of "x" reaches the list
        // unparsed, just as a popup's text would.
        kor::CMap<CString, kor::CAttribute> args;
        for (const auto& [key, value] : params)
            args.insertNode(CString(key))->value.setString(value);
        // Only the messages sent after this count are returned, so earlier traffic does not leak
        // into the result.
        const size_t from = editor.connector->sent.size();
        // The event must finish with no error lines, even when it sends nothing.
        EXPECT_EQ(takeChain(list->runEvent(CString("activate-preset"), args)), Lines{});
        return sentTypes(editor, from);
    }
    // The engine's report of a registry list, as the link delivers it.
    void report(link::Editor& editor, int listenerId, bool factory, const Texts& names, int current) {
        // Fields in the link's order: type, listener id, 1 for a factory report or 0 for programs,
        // a string field, the current index, the name count, then each name.
        ByteWriter w;
        w.i32(kor::kLinkRegistryChange).i32(listenerId).i32(factory ? 1 : 0).str("9qkx").i32(current);
        w.i32(static_cast<int>(names.size()));
        for (const std::string& name : names)
            w.str(name);
        editor.receive(w.bytes);
        // receive only queues the bytes; settle runs the editors' thread so the list has handled
        // the report before the checks.
        settle();
    }

    // "9qkx:Alpha" shows as "Alpha" and "9qkx:Beta:two" as "Beta:two", because only the first ':'
    // ends the id. "Gamma" has no ':' and so no id, and the engine refuses it when it is chosen.
    const std::vector<BankSpec> twoBanks = {
        {"Mine", {{"9qkx:Alpha", {}}, {"9qkx:Beta:two", {}}}},
        {"Other", {{"Gamma", {}}}},
    };
};

TEST_F(PresetLists, BeforeAnyReportTheBankListHoldsOnlyTheTwoFixedBanks) {
    link::Editor& editor = openEditor();
    CDynListPresets* list = mainList(editor);
    // The fixed banks always come first, so stored banks start at row 2.
    EXPECT_EQ(texts(list, 0), (Texts{"Session Bank", "Factory ROM"}));
    EXPECT_EQ(texts(list, 1), Texts{});
    EXPECT_EQ(texts(list, 2), Texts{});
    // Until the engine reports, the programs list is empty and no item is active.
    EXPECT_EQ(list->getActiveItem(1), -1);
    // The engine's reports: programs, then the factory presets, each with its names.
    settle();
    EXPECT_EQ(texts(list, 1), Texts{"Default"});
    EXPECT_EQ(list->getActiveItem(1), 0);
}

TEST_F(PresetLists, StoredBanksOpenTheirPresetsAndAnUnknownListIsOneDisabledItem) {
    storeBanks(kor::LocalData, "shared-banks", twoBanks);
    link::Editor& editor = openEditor();
    CDynListPresets* list = mainList(editor);
    // Stored banks follow the fixed ones in stored order: "Mine" at row 2 opens list 3, and
    // "Other" at row 3 opens list 4.
    EXPECT_EQ(texts(list, 0), (Texts{"Session Bank", "Factory ROM", "Mine", "Other"}));
    // Names after the first ':' only; a name without one whole.
    EXPECT_EQ(texts(list, 3), (Texts{"Alpha", "Beta:two"}));
    EXPECT_EQ(texts(list, 4), Texts{"Gamma"});
    EXPECT_EQ(disabled(list, 3), std::vector<int>{});
    // Ids past the last bank (5 here, with two stored banks) and negative ids yield one row naming
    // the id, marked disabled so it cannot be chosen.
    EXPECT_EQ(texts(list, 5), Texts{"Invalid list identifier 5"});
    EXPECT_EQ(disabled(list, 5), std::vector<int>{0});
    EXPECT_EQ(texts(list, -7), Texts{"Invalid list identifier -7"});

    // Each entry maps (list, item) to a sub-list id. At the top level (-1), any item opens list 0.
    // In the bank list, row r opens list r+1. Rows of a preset list open nothing (-1).
    const struct {
        int list, item, sub;
    } subLists[] = {{-1, 0, 0}, {-1, 9, 0}, {0, 0, 1}, {0, 1, 2}, {0, 3, 4}, {1, 0, -1}, {3, 0, -1}};
    for (const auto& c : subLists)
        EXPECT_EQ(list->getSubListId(c.list, c.item), c.sub) << c.list << " " << c.item;
}

TEST_F(PresetLists, TheFlatListIsTheFirstStoredBankAlone) {
    link::Editor& editor = openEditor();
    CDynListPresets* list = presets(editor, {{"param-registry", "plugin.param-registry"},
                                             {"store-name", "shared-banks"},
                                             {"is-show-banks", "false"}});
    // With "is-show-banks" false, list 0 is the first stored bank's presets, and it stays empty
    // until a bank is stored.
    EXPECT_EQ(texts(list, 0), Texts{});
    EXPECT_EQ(list->getSubListId(-1, 0), 0);
    // The banks are stored after the list was built, so the list rereads the item on settle, not
    // during the write.
    storeBanks(kor::LocalData, "shared-banks", twoBanks);
    settle();
    EXPECT_EQ(texts(list, 0), (Texts{"Alpha", "Beta:two"}));
    // The flat list has no other lists, and it yields no "Invalid" row even for 5.
    for (int id : {1, 2, 3, 5})
        EXPECT_EQ(texts(list, id), Texts{}) << id;
    // Preset rows open nothing, and there is no program list to be active.
    EXPECT_EQ(list->getSubListId(0, 0), -1);
    EXPECT_EQ(list->getActiveItem(1), -1);
    // A choice in the flat list is a preset of the first bank.
    EXPECT_EQ(choose(editor, list, {{"list-id", "0"}, {"index", "1"}}), std::vector<int>{14});
    // With no list-id and an index past the bank's two presets, nothing is sent.
    EXPECT_EQ(choose(editor, list, {{"index", "2"}}), std::vector<int>{});
}

TEST_F(PresetLists, RoutingPresetsThisPluginCannotApplyAreMarkedAndDisabled) {
    // One unnamed bank whose presets carry the routing items the check reads: "ms-pairs" values,
    // "sidechain" or "sidechain-mute".
    const std::vector<BankSpec> routing = {{"", {
        {"KRIO:Plain", {{"ms-pairs", {0, 0}}}},
        {"KRIO:Mid/side", {{"ms-pairs", {1, 1}}}},
        {"KRIO:Side chain", {{"sidechain", {1, 0}}}},
        {"KRIO:Muted side chain", {{"sidechain-mute", {1}}}},
    }}};
    storeBanks(kor::GlobalData, "routing-presets", routing);
    // Each case sets the three routing attributes and gives the rows shown and the disabled row
    // indexes; a preset that cannot be applied gets "(n/a) " before its name.
    const struct {
        const char* check;
        const char* midSide;
        const char* sideChain;
        Texts shown;
        std::vector<int> off;
    } cases[] = {
        {"true", "true", "false", {"Plain", "Mid/side", "(n/a) Side chain", "(n/a) Muted side chain"}, {2, 3}},
        {"true", "false", "false",
         {"Plain", "(n/a) Mid/side", "(n/a) Side chain", "(n/a) Muted side chain"}, {1, 2, 3}},
        {"true", "false", "true", {"Plain", "(n/a) Mid/side", "Side chain", "Muted side chain"}, {1}},
        {"false", "false", "false", {"Plain", "Mid/side", "Side chain", "Muted side chain"}, {}},
    };
    link::Editor& editor = openEditor();
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "routing-" + std::to_string(n++);
        // "is-global-data" makes the list read its item from GlobalData, where the routing bank
        // was stored.
        CDynListPresets* list = presets(editor, {{"param-registry", "plugin.param-registry"},
                                                 {"store-name", "routing-presets"},
                                                 {"is-global-data", "true"},
                                                 {"is-show-banks", "false"},
                                                 {"is-check-routing-compatibility", c.check},
                                                 {"is-mid-side", c.midSide},
                                                 {"is-sidechain", c.sideChain}},
                                        name.c_str());
        EXPECT_EQ(texts(list, 0), c.shown) << name;
        EXPECT_EQ(disabled(list, 0), c.off) << name;
    }
}

TEST_F(PresetLists, AChoiceIsSentOnlyWhenItNamesSomething) {
    storeBanks(kor::LocalData, "shared-banks", twoBanks);
    link::Editor& editor = openEditor();
    CDynListPresets* list = mainList(editor);
    // Each case gives the popup's parameters, the message types sent, the int32 after the listener
    // id, and whether the engine accepted the request.
    const struct {
        AttributeList params;
        std::vector<int> sent;
        int argument; // the int32 after the listener id, when sent
        bool accepted = true;
    } cases[] = {
        {{{"list-id", "1"}}, {11}, 0},                          // program 0
        {{{"list-id", "1"}, {"index", "6"}}, {11}, 6},          // any program index goes
        {{{"list-id", "2"}, {"index", "4"}}, {13}, 4},          // factory preset 4
        {{{"list-id", "0"}, {"index", "1"}}, {}, 0},            // the bank list itself
        {{{"list-id", "3"}, {"index", "1"}}, {14}, -1},         // Beta into the current program
        {{{"list-id", "4"}, {"index", "0"}}, {14}, -1, false},  // Gamma: no id, the engine refuses it
        {{{"list-id", "3"}, {"index", "2"}}, {}, 0},            // past the bank's end
        {{{"list-id", "3"}, {"index", "-1"}}, {}, 0},
        {{{"list-id", "5"}, {"index", "0"}}, {}, 0},            // past the last bank
        {{{"list-id", "x"}, {"index", "0"}}, {}, 0},
        {{{"index", "0"}}, {}, 0},
    };
    for (const auto& c : cases) {
        const size_t from = editor.connector->sent.size();
        const std::vector<int> sent = choose(editor, list, c.params);
        std::string what;
        for (const auto& [key, value] : c.params)
            what += std::string(key) + "=" + value + " ";
        // ASSERT stops the test at a mismatch, so the byte reads below never index a message that
        // was not sent.
        ASSERT_EQ(sent, c.sent) << what;
        if (sent.empty())
            continue;
        // The first message the choice sent. The int32 at byte 4 is the listener id; at byte 8 it
        // is the program or factory index, or -1 for a stored preset.
        const link::Bytes& message = editor.connector->sent[from];
        EXPECT_EQ(link::int32At(message, 4), list->registryListenerId) << what;
        EXPECT_EQ(link::int32At(message, 8), c.argument) << what;
        // An empty result means the engine took the request; Gamma, which has no id, is the one
        // refused.
        EXPECT_EQ(editor.connector->results.back().empty(), c.accepted) << what;
    }
    // The engine activated the chosen stored preset: its name is the current program's.
    choose(editor, list, {{"list-id", "3"}, {"index", "0"}});
    // The full stored name, id included, reaches the engine; only the shown rows drop the id.
    EXPECT_EQ(str(registry->getCurrentProgramName()), "9qkx:Alpha");
}

TEST_F(PresetLists, WithoutARegistryNothingIsListedFromTheEngineOrSent) {
    storeBanks(kor::LocalData, "shared-banks", twoBanks);
    link::Editor& editor = openEditor();
    CDynListPresets* list = presets(editor, {{"store-name", "shared-banks"}});
    settle();
    // Without "param-registry" the list never registers, so its id stays -1.
    EXPECT_EQ(list->registryListenerId, -1);
    EXPECT_EQ(texts(list, 1), Texts{});
    // Stored banks do not depend on the registry: list 3 still opens "Mine".
    EXPECT_EQ(texts(list, 3), (Texts{"Alpha", "Beta:two"}));
    // Both a stored preset and a program are valid choices here, yet neither is sent without a
    // registry.
    EXPECT_EQ(choose(editor, list, {{"list-id", "3"}, {"index", "0"}}), std::vector<int>{});
    EXPECT_EQ(choose(editor, list, {{"list-id", "1"}, {"index", "0"}}), std::vector<int>{});
}

TEST_F(PresetLists, TheProgramReportMovesTheActiveItemAndTheFactoryReportDoesNot) {
    link::Editor& editor = openEditor();
    CDynListPresets* list = mainList(editor);
    settle();
    CAnswerListener* heard = updates(editor, list);
    // A program report with current 3 makes D active; names are shown without their id.
    report(editor, list->registryListenerId, false, {"9qkx:A", "9qkx:B", "9qkx:C", "9qkx:D"}, 3);
    EXPECT_EQ(list->getActiveItem(1), 3);
    EXPECT_EQ(texts(list, 1), (Texts{"A", "B", "C", "D"}));
    // A factory report's current of -1 changes neither list's active item, and "F2", having no
    // ':', shows whole.
    report(editor, list->registryListenerId, true, {"9qkx:F1", "F2"}, -1);
    EXPECT_EQ(list->getActiveItem(1), 3);
    EXPECT_EQ(list->getActiveItem(2), -1);
    EXPECT_EQ(texts(list, 2), (Texts{"F1", "F2"}));
    // Each report refreshed the popup.
    EXPECT_EQ(heard->answers.size(), 2u);
}

TEST_F(PresetLists, AWriteOfTheItemReloadsTheListsOfEveryEditor) {
    link::Editor& first = openEditor();
    link::Editor& second = openEditor();
    CDynListPresets* a = mainList(first);
    CDynListPresets* b = mainList(second);
    settle();
    // Only the first list's answers are counted; the second list is checked by its rows.
    CAnswerListener* heardA = updates(first, a);
    storeBanks(kor::LocalData, "shared-banks", twoBanks);
    // Nothing reloads inside the writer's call.
    EXPECT_EQ(texts(a, 0).size(), 2u);
    settle();
    EXPECT_EQ(texts(a, 0), (Texts{"Session Bank", "Factory ROM", "Mine", "Other"}));
    EXPECT_EQ(texts(b, 0), texts(a, 0));
    // One write produces one refresh.
    EXPECT_EQ(heardA->answers.size(), 1u);
    // Another item of the store is not this list's.
    storeBanks(kor::LocalData, "dcfilter-presets-user", {{"x", {}}});
    settle();
    // A write to a different item name triggers no refresh of this list.
    EXPECT_EQ(heardA->answers.size(), 1u);
    // A closed editor's list hears nothing more; the other one still reloads.
    closeEditor(second);
    storeBanks(kor::LocalData, "shared-banks", {{"Only", {}}});
    settle();
    // The open editor's list still reloads after the other editor closed.
    EXPECT_EQ(texts(a, 0), (Texts{"Session Bank", "Factory ROM", "Only"}));
}

TEST_F(PresetLists, AnEmptyItemKeepsTheBanksAndACountOfZeroEmptiesThem) {
    link::Editor& editor = openEditor();
    CDynListPresets* list = mainList(editor);
    settle();
    CAnswerListener* heard = updates(editor, list);
    storeBanks(kor::LocalData, "shared-banks", twoBanks);
    settle();
    ASSERT_EQ(heard->answers.size(), 1u);
    // An item holding no bytes is ignored: the four rows stay and no refresh is announced.
    store(kor::LocalData, "shared-banks", rawBytes({}), kor::tag("alst"));
    settle();
    EXPECT_EQ(texts(list, 0).size(), 4u);
    EXPECT_EQ(heard->answers.size(), 1u);
    // A stored list of zero banks is valid: it removes both stored banks and announces one
    // refresh.
    storeBanks(kor::LocalData, "shared-banks", {});
    settle();
    EXPECT_EQ(texts(list, 0), (Texts{"Session Bank", "Factory ROM"}));
    EXPECT_EQ(heard->answers.size(), 2u);
}

// Damaged and oversized bank lists, in both stores: every list stays as it was,
// and no refresh is announced.
TEST_F(PresetLists, ADamagedOrOversizedBankListChangesNothing) {
    // The good two-bank list; the damaged cases are cut from it or built in its layout.
    const kor::CByteBuffer good = bankListBytes(twoBanks);
    const std::vector<unsigned char> whole(good.getData(), good.getData() + good.getCapacity());
    ByteWriter hugeCount;
    // Keeps the good list's bytes after its first four, but claims 0x7FFFFFFF banks instead of 2.
    hugeCount.i32(0x7FFFFFFF).raw(std::vector<unsigned char>(whole.begin() + 4, whole.end()));
    ByteWriter hugeName;
    // One bank whose name length claims far more bytes than the two that follow.
    hugeName.i32(1).i32(0x7FFFFFF0).raw({'a', 'b'});
    ByteWriter hugePresets;
    // One bank, "Bank", whose preset count of 1 << 30 is followed by no preset bytes.
    hugePresets.i32(1).str("Bank").i32(1 << 30);
    // "cut in the last bank" drops the final 5 bytes; "cut in the count" leaves two bytes where
    // the count needs four.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"cut in the last bank", std::vector<unsigned char>(whole.begin(), whole.end() - 5)},
        {"cut in the count", {1, 0}},
        {"more banks than bytes", hugeCount.bytes},
        {"a name longer than the list", hugeName.bytes},
        {"more presets than bytes", hugePresets.bytes},
    };
    link::Editor& editor = openEditor();
    CDynListPresets* local = mainList(editor);
    // A second list reading GlobalData, so each damaged case meets the readers of both stores.
    CDynListPresets* global = presets(editor, {{"param-registry", "plugin.param-registry"},
                                               {"store-name", "routing-presets"},
                                               {"is-global-data", "true"}},
                                      "routing");
    storeBanks(kor::LocalData, "shared-banks", twoBanks);
    storeBanks(kor::GlobalData, "routing-presets", twoBanks);
    settle();
    // Counting starts after the good lists are read, so any answer counted comes from a damaged
    // write.
    CAnswerListener* heardLocal = updates(editor, local);
    for (const auto& c : cases) {
        // Each case is written into both stores before a single settle.
        for (kor::CApplicationData* data : {static_cast<kor::CApplicationData*>(kor::LocalData),
                                            static_cast<kor::CApplicationData*>(kor::GlobalData)})
            store(data, data == kor::LocalData ? "shared-banks" : "routing-presets", rawBytes(c.bytes),
                  kor::tag("alst"));
        settle();
        for (CDynListPresets* list : {local, global}) {
            EXPECT_EQ(texts(list, 0), (Texts{"Session Bank", "Factory ROM", "Mine", "Other"})) << c.what;
            EXPECT_EQ(texts(list, 3), (Texts{"Alpha", "Beta:two"})) << c.what;
            EXPECT_EQ(texts(list, 4), Texts{"Gamma"}) << c.what;
        }
    }
    EXPECT_EQ(heardLocal->answers.size(), 0u);
    // And a good list after them is read.
    storeBanks(kor::LocalData, "shared-banks", {{"Later", {}}});
    settle();
    // The failures left the reader working: the next good list is read.
    EXPECT_EQ(texts(local, 0), (Texts{"Session Bank", "Factory ROM", "Later"}));
}

TEST_F(PresetLists, ClosingTheEditorStopsListeningAndAMissingClientFailsInit) {
    link::Editor& editor = openEditor();
    CDynListPresets* list = mainList(editor);
    // Read before release, since release ends the listening that this id names.
    const int id = list->registryListenerId;
    const size_t from = editor.connector->sent.size();
    list->release();
    // Releasing the list sends exactly one message, type 10, carrying the listener id it
    // registered with.
    ASSERT_EQ(sentTypes(editor, from), std::vector<int>{10});
    EXPECT_EQ(link::int32At(editor.connector->sent[from], 4), id);

    Lines errors;
    // Passing the error list makes the failed init report there instead of failing the test.
    add<CDynListPresets>(editor, "ui:dynlist-presets", "broken", {{"interface-client", "ui.nothing"}}, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("interface-client"), std::string::npos) << errors.front();
}

} // namespace
} // namespace kortest
