// The preset manager panel over an editor end of the link whose requests are kept
// and whose engine answers are handed over by the tests: its lists and button
// states, the user's events on the Session Bank, the Factory ROM and user banks,
// requests and their replies (ids, late replies, replies after release), and the
// refusal to edit banks whose stored item cannot be read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Audio/Link/CAudioInterfaceMessage.h"
#include "UI/Presets/PresetManagerFixture.h"
#include "UI/Text/CTextWrapper.h"

namespace kortest {
namespace {

using kor::CPresetManager;
using Strings = std::vector<std::string>;

// A named test body run on a fresh fixture; the lambda at the instantiation below turns the name
// into the gtest parameter name, so each name must be unique and made only of letters, digits or
// underscores.
struct PanelCase {
    const char* name;
    std::function<void(PresetManagerTest&)> run;
};

// gtest builds a new PanelTest for each entry of kPanelCases, so no case sees banks, requests or
// popups left by another.
class PanelTest : public PresetManagerTest, public ::testing::WithParamInterface<PanelCase> {};

// One user bank "Mine" with presets "One" and "Two".
void oneUserBank() {
    // The differing gain values make the two records differ in bytes; the "9qkx:" prefix stays in
    // the stored names, while the rows shown later drop it ("One", "Two").
    PresetManagerTest::storeBanks({{"Mine", {preset("9qkx:One", {{"gain", {1}}}), preset("9qkx:Two", {{"gain", {2}}})}}});
}

// With oneUserBank stored: the manager opened, the engine's lists given and the
// user bank (row 2) chosen.
CRecordingManager* openOnUserBank(PresetManagerTest& t) {
    // The banks are stored before open so the manager reads them as it starts; banks stored after
    // open only show once runLoop delivers the store's notice, as other tests do.
    oneUserBank();
    CRecordingManager* m = t.open();
    t.engineLists(m);
    // Rows 0 and 1 are always the Session Bank and the Factory ROM, so row 2 is the first user
    // bank, which is sharedBanks.banks[0].
    PresetManagerTest::choose(m->bankList, 2);
    return m;
}

// Each case is run by PanelTest::Case with the fixture passed in as t.
const PanelCase kPanelCases[] = {
    {"AFirstRunShowsOnlyTheEnginesBanksWithAddDeleteAndReplaceDisabled",
     [](PresetManagerTest& t) {
         CPresetManager* m = t.open();
         ASSERT_NE(m, nullptr);
         EXPECT_EQ(t.rows(m->bankList), (Strings{"Session Bank", "Factory ROM"}));
         EXPECT_EQ(t.selected(m->bankList), 0);
         // Until engineLists hands over the engine's answers, the Session Bank has nothing to
         // list.
         EXPECT_TRUE(m->presetList->isNoItemsShown); // no registry change yet
         t.engineLists(m);
         EXPECT_EQ(t.rows(m->presetList), (Strings{"A", "B", "C"}));
         // With the Session Bank selected, "add", "delete" and "replace" are left out of the
         // enabled buttons.
         EXPECT_EQ(t.enabledPresetButtons(m), (Strings{"load", "save", "activate", "set-default"}));
         // The bank selected is the engine's Session Bank, which cannot be deleted, while adding a
         // user bank stays possible.
         EXPECT_TRUE(m->bankButtons[CPresetManager::kBankDelete]->isDisabled);
         EXPECT_FALSE(m->bankButtons[CPresetManager::kBankAdd]->isDisabled);
     }},
    {"TheFactoryRomOpensNoEditBoxDisablesLoadAndStillActivatesSavesAndSetsTheDefault",
     [](PresetManagerTest& t) {
         CPresetManager* m = t.open();
         t.engineLists(m);
         // Row 1 of the bank list is the Factory ROM.
         t.choose(m->bankList, 1);
         EXPECT_EQ(t.rows(m->presetList), (Strings{"Factory 1", "Factory 2"}));
         t.choose(m->presetList, 1);
         // A factory preset cannot be loaded, so "load" drops out while the other three stay.
         EXPECT_EQ(t.enabledPresetButtons(m), (Strings{"save", "activate", "set-default"}));
         // The rename event is accepted but, for a factory preset, opens no edit box, as the next
         // line checks.
         EXPECT_EQ(t.runOn(m, "preset-can-rename"), Strings{});
         EXPECT_FALSE(m->presetList->isEditBoxPending);
         // mark notes how many requests were kept so far; requestsSince returns only those sent
         // after it.
         const size_t from = t.mark();
         EXPECT_EQ(t.runOn(m, "preset-activate"), Strings{});
         EXPECT_EQ(t.runOn(m, "preset-set-default"), Strings{});
         const auto sent = t.requestsSince(from);
         ASSERT_EQ(sent.size(), 2u);
         EXPECT_EQ(sent[0].type, kor::kLinkActivateFactoryPreset);
         // The activate request carries the factory row chosen above (1) in its second value.
         EXPECT_EQ(sent[0].ints[1], 1);
         EXPECT_EQ(sent[1].type, kor::kLinkRequestPreset);
         // The second value, 0, is the request id, the same id the reply below is handed with.
         EXPECT_EQ(sent[1].ints, (std::vector<int>{m->listenerId, 0, 1, 1, -1})); // factory row 1, group -1
         // The reply becomes the default preset item.
         t.replyPreset(m->listenerId, 0, preset("9qkx:Factory 2", {{"gain", {9}}}));
         // The whole capacity is compared, so the stored item must be exactly the record's bytes,
         // with nothing before or after.
         kor::CByteBuffer stored;
         kor::LocalData->getData(kor::CString("default-preset"), stored, kor::tag("aprs"));
         EXPECT_EQ(std::vector<unsigned char>(stored.getData(), stored.getData() + stored.getCapacity()),
                   recordBytes(preset("9qkx:Factory 2", {{"gain", {9}}})));
     }},
    {"TheArrowFollowsTheProgramTheEngineReports",
     [](PresetManagerTest& t) {
         CPresetManager* m = t.open();
         // The second argument makes the engine report program 1 as current, so the arrow starts
         // on paragraph 1.
         t.engineLists(m, 1);
         EXPECT_EQ(m->presetList->textEditor->activeParagraph, 1);
         t.choose(m->presetList, 2);
         const size_t from = t.mark();
         EXPECT_EQ(t.runOn(m, "preset-activate"), Strings{});
         const auto sent = t.requestsSince(from);
         ASSERT_EQ(sent.size(), 1u);
         // On the Session Bank, activating asks the engine to change its current program to the
         // chosen row (2).
         EXPECT_EQ(sent[0].type, kor::kLinkSetCurrentProgram);
         EXPECT_EQ(sent[0].ints[1], 2);
         EXPECT_EQ(m->presetList->textEditor->activeParagraph, 1); // until the engine says so
         // Only the engine's report that program 2 is current moves the arrow.
         t.registryChange(m, false, {"9qkx:A", "9qkx:B", "9qkx:C"}, 2);
         EXPECT_EQ(m->presetList->textEditor->activeParagraph, 2);
         t.choose(m->bankList, 1);
         EXPECT_EQ(m->presetList->textEditor->activeParagraph, -1); // no arrow outside the Session Bank
     }},
    {"ASessionBankRenameShowsOnlyAfterTheEnginesReply",
     [](PresetManagerTest& t) {
         CPresetManager* m = t.open();
         t.engineLists(m);
         t.choose(m->presetList, 1);
         EXPECT_EQ(t.runOn(m, "preset-can-rename"), Strings{});
         // Unlike the Factory ROM, a Session Bank preset opens its edit box.
         EXPECT_TRUE(m->presetList->isEditBoxPending);
         const size_t from = t.mark();
         t.edit(m->presetList, 1, "Bee");
         const auto sent = t.requestsSince(from, 2);
         ASSERT_EQ(sent.size(), 1u);
         EXPECT_EQ(sent[0].type, kor::kLinkRenamePreset);
         // The rename request carries only the listener id and the row (1); the rows below stay
         // unchanged until the engine's registry change brings the new name.
         EXPECT_EQ(sent[0].ints, (std::vector<int>{m->listenerId, 1}));
         EXPECT_EQ(t.rows(m->presetList), (Strings{"A", "B", "C"}));
         t.registryChange(m, false, {"9qkx:A", "9qkx:Bee", "9qkx:C"}, 0);
         EXPECT_EQ(t.rows(m->presetList), (Strings{"A", "Bee", "C"}));
     }},
    {"PlusAppendsTheCurrentStateSelectsItScrollsToItAndOpensItsEditBox",
     [](PresetManagerTest& t) {
         CPresetManager* m = openOnUserBank(t);
         t.choose(m->presetList, 0);
         const size_t from = t.mark();
         // With the user bank's first row selected, "preset-add" asks the engine for its current
         // state and changes the bank only when the reply arrives.
         EXPECT_EQ(t.runOn(m, "preset-add"), Strings{});
         const auto sent = t.requestsSince(from);
         ASSERT_EQ(sent.size(), 1u);
         EXPECT_EQ(sent[0].ints, (std::vector<int>{m->listenerId, 0, 0, -1, -1})); // current state, group -1
         EXPECT_EQ(m->sharedBanks.banks[0].getCount(), 2); // nothing before the reply
         t.replyPreset(m->listenerId, 0, preset("9qkx:State", {{"gain", {7}}}));
         // The reply's name "State" is not kept: the new preset is named "Preset" with the bank's
         // "9qkx:" prefix and is appended after the last row.
         EXPECT_EQ(t.names(m->sharedBanks.banks[0]), (Strings{"9qkx:One", "9qkx:Two", "9qkx:Preset"}));
         // The added preset keeps the reply's items (gain 7) under the new name.
         EXPECT_EQ(recordBytes(m->sharedBanks.banks[0].getPreset(2)), recordBytes(preset("9qkx:Preset", {{"gain", {7}}})));
         EXPECT_EQ(t.selected(m->presetList), 2);
         // Setting scrollToSelectionUntil beyond the current view time keeps the list scrolling to
         // the new row for a while.
         EXPECT_GT(m->presetList->scrollToSelectionUntil, kor::CViewBaseState::Time);
         // The answered request is removed, so a second reply with id 0 would find nothing.
         EXPECT_TRUE(m->pendingRequests.getCount() == 0);
         t.runLoop(); // the store's notice: the reload opens the edit box on the new row
         EXPECT_EQ(t.rows(m->presetList), (Strings{"One", "Two", "Preset"}));
         EXPECT_EQ(t.selected(m->presetList), 2);
         EXPECT_TRUE(m->presetList->isEditBoxPending);
         // The store holds exactly the banks the manager has in memory.
         EXPECT_EQ(t.storedList(), t.recordBytesOfList(m->sharedBanks));
     }},
    {"RightPlusInsertsAboveTheSelectedPreset",
     [](PresetManagerTest& t) {
         CPresetManager* m = openOnUserBank(t);
         t.choose(m->presetList, 1);
         // With "is-insert", the new preset goes above the selection: row 1 is chosen, so it lands
         // at index 1 and "Two" moves to 2, and the selection stays on row 1.
         EXPECT_EQ(t.runOn(m, "preset-add", {{"is-insert", "true"}}), Strings{});
         t.replyPreset(m->listenerId, 0, preset("9qkx:State"));
         EXPECT_EQ(t.names(m->sharedBanks.banks[0]), (Strings{"9qkx:One", "9qkx:Preset", "9qkx:Two"}));
         EXPECT_EQ(t.selected(m->presetList), 1);
     }},
    {"UpdateKeepsNameAndPlaceAndReplacesTheItems",
     [](PresetManagerTest& t) {
         CPresetManager* m = openOnUserBank(t);
         t.choose(m->presetList, 0);
         // "preset-replace" on row 0 asks for the current state and, on reply, keeps the name
         // "One" and index 0 but takes the reply's items, so drive {5, 5} replaces gain {1}.
         EXPECT_EQ(t.runOn(m, "preset-replace"), Strings{});
         t.replyPreset(m->listenerId, 0, preset("9qkx:State", {{"drive", {5, 5}}}));
         ASSERT_EQ(m->sharedBanks.banks[0].getCount(), 2);
         EXPECT_EQ(recordBytes(m->sharedBanks.banks[0].getPreset(0)), recordBytes(preset("9qkx:One", {{"drive", {5, 5}}})));
         t.runLoop();
         // Unlike adding, replacing opens no edit box after the reload.
         EXPECT_FALSE(m->presetList->isEditBoxPending);
     }},
    {"TheRoutingManagersFirstPlusMakesAnUnnamedBank",
     [](PresetManagerTest& t) {
         // An empty routing store: the manager starts with no bank at all.
         t.storeBanks({}, true, "routing-presets");
         CPresetManager* m = t.open("test:preset-manager-routing");
         ASSERT_NE(m, nullptr);
         t.registryChange(m, false, {"KRIO:Current"}, 0, "KRIO");
         // With no bank and no preset, only "add" is enabled.
         EXPECT_EQ(t.enabledPresetButtons(m), (Strings{"add"}));
         EXPECT_EQ(t.runOn(m, "preset-add"), Strings{});
         t.replyPreset(m->listenerId, 0, preset("KRIO:State", {{"grouping", {1}}}));
         // The first add creates a single bank with an empty name and puts the new "KRIO:Preset"
         // in it.
         ASSERT_EQ(m->sharedBanks.banks.getCount(), 1);
         EXPECT_EQ(kortest::str(m->sharedBanks.banks[0].name), "");
         EXPECT_EQ(t.names(m->sharedBanks.banks[0]), (Strings{"KRIO:Preset"}));
         t.runLoop();
         EXPECT_EQ(t.rows(m->presetList), (Strings{"Preset"}));
     }},
    {"DeletingTheLastPresetShowsNoItemsWithItsButtonsDisabled",
     [](PresetManagerTest& t) {
         t.storeBanks({{"Mine", {preset("9qkx:Only")}}});
         CPresetManager* m = t.open();
         t.engineLists(m);
         t.choose(m->bankList, 2);
         t.choose(m->presetList, 0);
         // A user bank with a selected preset enables all seven preset buttons.
         EXPECT_EQ(t.enabledPresetButtons(m), (Strings{"add", "delete", "replace", "load", "save", "activate", "set-default"}));
         EXPECT_EQ(t.runOn(m, "preset-delete"), Strings{});
         EXPECT_TRUE(m->presetList->isNoItemsShown);
         // The list shows its placeholder paragraph in place of any preset.
         EXPECT_EQ(kortest::str(m->presetList->textEditor->getParagraph(0)->text), "<no items>");
         EXPECT_EQ(t.enabledPresetButtons(m), (Strings{"add"}));
         t.runLoop();
         // Deleting a bank's last preset keeps the bank itself.
         EXPECT_EQ(t.rows(m->bankList), (Strings{"Session Bank", "Factory ROM", "Mine"}));
         EXPECT_TRUE(m->presetList->isNoItemsShown);
     }},
    {"IncompatibleRoutingPresetsShowAsNotAvailable",
     [](PresetManagerTest& t) {
         // Three routing presets: two sidechain orders and one with ms-pairs values, all in one
         // unnamed bank.
         t.storeBanks({{"", {preset("KRIO:Plain", {{"sidechain", routingValues({0, 1, 2, 3})}}),
                             preset("KRIO:Side", {{"sidechain", routingValues({1, 0, 2, 3})}}),
                             preset("KRIO:MS", {{"ms-pairs", routingValues({0, 1, 0, 0})}})}}},
                      true, "routing-presets");
         for (const char* midSide : {"true", "false"}) {
             // The same routing manager is opened once with "is-mid-side" true and once false; the
             // second argument only labels the run.
             CPresetManager* m = t.open("test:preset-manager-routing", midSide[0] == 't' ? "with" : "without",
                                        {{"is-mid-side", midSide}});
             ASSERT_NE(m, nullptr);
             // A preset the manager cannot use is shown with the disabled prefix followed by
             // "(n/a) ".
             const std::string na = kortest::str(kor::CTextWrapper::DisabledPrefix) + "(n/a) ";
             // "Side" is not available in either run, while "MS" is available only when the
             // manager is mid-side.
             const Strings expected = midSide[0] == 't' ? Strings{"Plain", na + "Side", "MS"}
                                                        : Strings{"Plain", na + "Side", na + "MS"};
             EXPECT_EQ(t.rows(m->presetList), expected) << midSide;
         }
     }},
    {"TwoRequestsInFlightGetIdsZeroAndOneAndEachReplyFindsItsOwn",
     [](PresetManagerTest& t) {
         t.storeBanks({{"First", {preset("9qkx:One")}}, {"Second", {preset("9qkx:Two")}}});
         CPresetManager* m = t.open();
         t.engineLists(m);
         // Row 2 is "First" (banks[0]) and row 3 is "Second" (banks[1]); each add leaves a request
         // in flight.
         t.choose(m->bankList, 2);
         const size_t from = t.mark();
         EXPECT_EQ(t.runOn(m, "preset-add"), Strings{});
         t.choose(m->bankList, 3);
         EXPECT_EQ(t.runOn(m, "preset-add"), Strings{});
         const auto sent = t.requestsSince(from);
         ASSERT_EQ(sent.size(), 2u);
         // Request ids are handed out in order while both are pending: 0, then 1.
         EXPECT_EQ(sent[0].ints[1], 0);
         EXPECT_EQ(sent[1].ints[1], 1);
         // Answering in reverse order still puts each preset in the bank that asked for it.
         t.replyPreset(m->listenerId, 1, preset("9qkx:ForSecond"));
         t.replyPreset(m->listenerId, 0, preset("9qkx:ForFirst"));
         EXPECT_EQ(t.names(m->sharedBanks.banks[0]), (Strings{"9qkx:One", "9qkx:Preset"}));
         EXPECT_EQ(t.names(m->sharedBanks.banks[1]), (Strings{"9qkx:Two", "9qkx:Preset"}));
         // A reply whose id is not pending changes nothing.
         t.replyPreset(m->listenerId, 0, preset("9qkx:Again"));
         // Id 0 was removed when first answered, so the second reply with id 0 adds nothing.
         EXPECT_EQ(m->sharedBanks.banks[0].getCount(), 2);
     }},
    {"AReplyAfterReleaseChangesNothing",
     [](PresetManagerTest& t) {
         CPresetManager* m = openOnUserBank(t);
         EXPECT_EQ(t.runOn(m, "preset-add"), Strings{});
         // The listener id is kept before release so the late reply can still be addressed to it.
         const int id = m->listenerId;
         const auto before = t.storedList();
         const size_t from = t.mark();
         // Releasing with a request still pending sends only the unregister request.
         m->release();
         const auto sent = t.requestsSince(from, 1);
         ASSERT_EQ(sent.size(), 1u);
         EXPECT_EQ(sent[0].type, kor::kLinkUnregisterRegistryListener);
         t.replyPreset(id, 0, preset("9qkx:Late"));
         t.runLoop();
         // The reply to the pending add, arriving after release, leaves the stored bank list
         // untouched.
         EXPECT_EQ(t.storedList(), before);
     }},
};

TEST_P(PanelTest, Case) {
    // Runs the case's body on this test's own fixture.
    GetParam().run(*this);
}

// Each case is reported under its own name instead of a number.
INSTANTIATE_TEST_SUITE_P(PresetManagerPanel, PanelTest, ::testing::ValuesIn(kPanelCases),
                         [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

// --- Our own safe forms ----------------------------------------------------------

TEST_F(PresetManagerTest, AnUpdateWhoseReplyFindsNoSelectedPresetIsDroppedWithItsRequest) {
    CPresetManager* m = openOnUserBank(*this);
    choose(m->presetList, 1);
    // A replace for row 1 is now pending with id 0.
    ASSERT_EQ(runOn(m, "preset-replace"), Strings{});
    // Meanwhile the selection leaves the bank's presets: another bank with none.
    storeBanks({{"Mine", {preset("9qkx:One"), preset("9qkx:Two")}}, {"Empty", {}}});
    runLoop();
    choose(m->bankList, 3);
    const auto before = storedList();
    replyPreset(m->listenerId, 0, preset("9qkx:State"));
    // The reply finds no selected preset to replace, and its request is still removed.
    EXPECT_EQ(m->pendingRequests.getCount(), 0);
    EXPECT_EQ(names(m->sharedBanks.banks[0]), (Strings{"9qkx:One", "9qkx:Two"}));
    EXPECT_EQ(m->sharedBanks.banks[1].getCount(), 0);
    // Neither bank changes and nothing is written to the store.
    EXPECT_EQ(storedList(), before);
}

TEST_F(PresetManagerTest, UserBanksAreAddedRenamedAndDeletedAndTheSelectionFollows) {
    CPresetManager* m = openOnUserBank(*this);
    // The new bank is appended after "Mine" and selected (row 3) at once, before the store's
    // notice reloads the list.
    ASSERT_EQ(runOn(m, "bank-add"), Strings{});
    EXPECT_EQ(selected(m->bankList), 3);
    runLoop();
    EXPECT_EQ(rows(m->bankList), (Strings{"Session Bank", "Factory ROM", "Mine", "Bank"}));
    EXPECT_TRUE(m->bankList->isEditBoxPending); // the new bank's name opens for editing
    EXPECT_TRUE(m->presetList->isNoItemsShown);
    // The new bank's name is edited to "Renamed".
    edit(m->bankList, 3, "Renamed");
    choose(m->bankList, 2);
    // With "Mine" (row 2) selected, inserting puts the new bank at row 2 and moves "Mine" to row
    // 3.
    ASSERT_EQ(runOn(m, "bank-add", {{"is-insert", "true"}}), Strings{});
    runLoop();
    EXPECT_EQ(rows(m->bankList), (Strings{"Session Bank", "Factory ROM", "Bank", "Mine", "Renamed"}));
    EXPECT_EQ(selected(m->bankList), 2);
    choose(m->bankList, 4);
    // Deleting the last row (4, "Renamed") moves the selection to the new last row, 3.
    ASSERT_EQ(runOn(m, "bank-delete"), Strings{});
    runLoop();
    EXPECT_EQ(rows(m->bankList), (Strings{"Session Bank", "Factory ROM", "Bank", "Mine"}));
    EXPECT_EQ(selected(m->bankList), 3); // the last row
    // The engine's banks cannot be renamed or deleted.
    choose(m->bankList, 0);
    ASSERT_EQ(runOn(m, "bank-can-rename"), Strings{});
    ASSERT_EQ(runOn(m, "bank-delete"), Strings{});
    // Renaming and deleting on the Session Bank leave both user banks ("Bank" and "Mine") in
    // place.
    EXPECT_EQ(m->sharedBanks.banks.getCount(), 2);
}

TEST_F(PresetManagerTest, AUserPresetIsActivatedRenamedAndMadeTheDefaultAtOnce) {
    CPresetManager* m = openOnUserBank(*this);
    choose(m->presetList, 1);
    const size_t from = mark();
    // Activating a user preset sends an activate request, not a change of program.
    ASSERT_EQ(runOn(m, "preset-activate"), Strings{});
    const auto sent = requestsSince(from, 2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, kor::kLinkActivatePreset);
    // Only the listener id and -1 are sent, unlike the Factory ROM's request, which carries the
    // row.
    EXPECT_EQ(sent[0].ints, (std::vector<int>{m->listenerId, -1}));
    // A user preset's rename is written to the bank at once, keeping the "9qkx:" prefix, with no
    // request to the engine.
    edit(m->presetList, 1, "Second");
    EXPECT_EQ(names(m->sharedBanks.banks[0]), (Strings{"9qkx:One", "9qkx:Second"}));
    // The default is stored at once from the bank's own record, so it already carries the new
    // name.
    ASSERT_EQ(runOn(m, "preset-set-default"), Strings{});
    kor::CByteBuffer stored;
    kor::LocalData->getData(kor::CString("default-preset"), stored, kor::tag("aprs"));
    EXPECT_EQ(std::vector<unsigned char>(stored.getData(), stored.getData() + stored.getCapacity()),
              recordBytes(m->sharedBanks.banks[0].getPreset(1)));
}

// The default preset lives in the product's own store, where a new instance reads
// it: a manager on the global store (the routing presets') does not offer
// "set-default". The button its description gives it is hidden and left out of
// the button states, and the event, sent all the same, stores nothing in either
// store.
TEST_F(PresetManagerTest, AManagerOnTheGlobalStoreOffersNoSetDefault) {
    storeBanks({{"", {preset("KRIO:One", {{"grouping", {1}}}), preset("KRIO:Two", {{"grouping", {2}}})}}}, true,
               "routing-presets");
    CPresetManager* m = open("test:preset-manager-routing");
    ASSERT_NE(m, nullptr);
    registryChange(m, false, {"KRIO:Current"}, 0, "KRIO");
    choose(m->presetList, 1);
    // The button is looked up by its path in the description, since presetButtons holds no entry
    // for it.
    auto* button = dynamic_cast<kor::CView*>(m->findObjectInternal(kor::CString(".c.presets.buttons.set-default")));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->getBoolAttribute(kor::CString("is-hidden"), false));
    EXPECT_EQ(m->presetButtons[kor::CPresetManager::kPresetSetDefault], nullptr);
    EXPECT_EQ(enabledPresetButtons(m), (Strings{"add", "delete", "replace", "activate"}));
    const size_t from = mark();
    ASSERT_EQ(runOn(m, "preset-set-default"), Strings{});
    // The event sends no request.
    EXPECT_TRUE(requestsSince(from, 0).empty());
    // Neither the local nor the global store gains a default preset item.
    for (kor::CApplicationData* store : {static_cast<kor::CApplicationData*>(kor::LocalData),
                                         static_cast<kor::CApplicationData*>(kor::GlobalData)}) {
        kor::CByteBuffer stored;
        store->getData(kor::CString("default-preset"), stored, kor::tag("aprs"));
        EXPECT_EQ(stored.getCapacity(), 0u);
    }
}

TEST_F(PresetManagerTest, ACutOrDamagedBankListLeavesTheOldBanksAndIsNotOverwrittenByALaterEdit) {
    oneUserBank();
    CRecordingManager* m = open();
    engineLists(m);
    // The banks as read before any damage; every check below compares against them.
    const std::vector<unsigned char> oldBanks = recordBytesOfList(m->sharedBanks);
    const std::string file = preferences.localFile("shared-banks");
    struct Damage {
        const char* what;
        std::string bytes;
    };
    const std::string good = readFile(file);
    // Two ways to damage the stored list: the file cut short by five bytes, and a compressed
    // "alst" block that is whole but holds too few bytes for the list it begins.
    const Damage damages[] = {
        {"a block cut short", good.substr(0, good.size() - 5)},
        {"a list cut inside its block", [] {
             kor::CByteBuffer payload;
             payload.realloc(6);
             const unsigned char cut[6] = {2, 0, 0, 0, 4, 0};
             for (int i = 0; i < 6; ++i)
                 payload[i] = cut[i];
             kor::CMemoryWriteBuffer out;
             // A return of 0 from writeCompressedData is expected here.
             EXPECT_EQ(out.writeCompressedData(payload, kor::tag("alst")), 0u);
             const auto bytes = writtenBytes(out);
             return std::string(bytes.begin(), bytes.end());
         }()},
    };
    for (const Damage& d : damages) {
        writeFile(file, d.bytes);
        // Without this reset the store could answer from what it held before, not from the damaged
        // file.
        kor::LocalData->resetForTesting(); // the next read goes to the file
        // Reloading from the damaged file keeps the old banks and rows.
        ASSERT_EQ(runOn(m, "shared-banks-update"), Strings{}) << d.what;
        EXPECT_EQ(recordBytesOfList(m->sharedBanks), oldBanks) << d.what;
        EXPECT_EQ(rows(m->bankList), (Strings{"Session Bank", "Factory ROM", "Mine"})) << d.what;
        // Cleared so that only this round's popups are counted below.
        m->popups.clear();
        choose(m->bankList, 2);
        choose(m->presetList, 0);
        // Three events plus the rename below make four edits, each refused with one popup, so four
        // popups are expected.
        for (const char* event : {"bank-add", "preset-delete", "bank-delete"})
            ASSERT_EQ(runOn(m, event), Strings{}) << d.what << " " << event;
        edit(m->presetList, 0, "Renamed");
        runLoop();
        // The damaged file is left byte for byte as written, so no refused edit overwrote it.
        EXPECT_EQ(readFile(file), d.bytes) << d.what;
        EXPECT_EQ(m->popups.size(), 4u) << d.what;
        EXPECT_EQ(recordBytesOfList(m->sharedBanks), oldBanks) << d.what;
    }
    // Once the item reads again, edits are stored.
    storeBanks({{"Mine", {preset("9qkx:One")}}});
    runLoop();
    choose(m->bankList, 2);
    ASSERT_EQ(runOn(m, "bank-add"), Strings{});
    EXPECT_EQ(storedList(), recordBytesOfList(m->sharedBanks));
}

TEST_F(PresetManagerTest, AManagerWithoutAPresetListOrClientFailsToStart) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> attributes;
        std::string firstLine;
    };
    const Case cases[] = {
        {"no preset list", {{"preset-list-path", "c.nowhere"}}, "No preset list view found."},
        {"no client", {{"interface-client", "ui.nowhere"}}, ""},
    };
    for (const Case& c : cases) {
        kor::CMap<kor::CString, kor::CAttribute> creation;
        // Every case is created as mid-side, with the case's own attributes added on top.
        creation.insertNode("is-mid-side")->value.setString("true");
        for (const auto& [key, value] : c.attributes)
            creation.insertNode(kor::CString(key))->value.setString(value);
        kor::CObject* made = nullptr;
        // createChild's failure chain is taken as lines; a non-empty chain means the manager did
        // not start.
        const Strings chain =
            takeChain(rootPaint->createChild(made, "test:preset-manager-master", c.what, true, &creation, nullptr));
        ASSERT_FALSE(chain.empty()) << c.what;
        if (!c.firstLine.empty())
            EXPECT_EQ(chain.front(), c.firstLine) << c.what;
    }
}

} // namespace
} // namespace kortest
