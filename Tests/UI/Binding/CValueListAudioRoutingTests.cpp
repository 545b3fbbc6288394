// Routing labels over the product's routing parameters on the loopback engine
// end: the labels of the selected group's channels ("full", "active-channels")
// and the groups in use ("active-groups"), recomputed at every change.
#include "UI/Binding/ValueListAudioFixture.h"

namespace kortest {
namespace {

using kor::CString;
using kor::CValueListAudio;

typedef std::vector<std::string> Texts;

class RoutingLabels : public ValueListAudioFixture {
protected:
    RoutingLabels() {
        pairs = activeBridge("ms-pairs-bridge", "plugin.modMain.io-params.ms-pairs");
        full = list("full", {{"mode", "audio-routing-labels"}, {"group-selector", "ui.groupsel"}});
        letters = list("letters", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-channels"},
                                   {"group-selector", "ui.groupsel"}});
        groups = list("groups", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-groups"},
                                 {"separator-char", ";"}});
    }
    // Optional slots: the side-chain sources and the channel mute.
    void withSideChainAndMute() {
        sideChain = activeBridge("sidechain-bridge", "plugin.modMain.sidechain");
        mute = activeBridge("sidechain-mute-bridge", "plugin.modMain.channel-mute");
        full = list("full-sc", {{"mode", "audio-routing-labels"}, {"group-selector", "ui.groupsel"}});
        letters = list("letters-sc", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-channels"},
                                      {"group-selector", "ui.groupsel"}});
        groups = list("groups-sc", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-groups"}});
    }

    kor::CParamBridgeAudio* pairs = nullptr;
    kor::CParamBridgeAudio* sideChain = nullptr;
    kor::CParamBridgeAudio* mute = nullptr;
    CValueListAudio* full = nullptr;
    CValueListAudio* letters = nullptr;
    CValueListAudio* groups = nullptr;
};

// The routing of inputs L and R onto channels A and B of group 0, as the labels
// of both channel modes show it.
TEST_F(RoutingLabels, ExamplesTable) {
    const struct {
        const char* name;
        std::vector<double> routing;
        std::vector<double> pairs;
        Texts full;
        Texts letters;
    } cases[] = {
        {"L to A, R to B", {1, 2}, {0, 0}, {"L[SUP]A[/SUP]", "R[SUP]B[/SUP]"}, {"A", "B"}},
        {"both to A", {1, 1}, {0, 0}, {"(L+R)[SUP]A[/SUP]"}, {"A"}},
        {"a pair", {1, 2}, {1, 1}, {"m(L & R)[SUP]A[/SUP]", "s(L & R)[SUP]B[/SUP]"}, {"A", "B"}},
        {"a pair routed crosswise", {2, 1}, {1, 1}, {"m(R & L)[SUP]A[/SUP]", "s(R & L)[SUP]B[/SUP]"}, {"A", "B"}},
        {"a pair number on one channel", {1, 2}, {2, 0}, {"L[SUP]A[/SUP]", "R[SUP]B[/SUP]"}, {"A", "B"}},
        {"a pair with a channel without inputs", {1, 0}, {1, 1}, {"L[SUP]A[/SUP]"}, {"A"}},
        {"nothing routed", {0, 0}, {0, 0}, {}, {}},
        {"routed to a channel of another group", {3, 4}, {0, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setValues(inRouting, c.routing);
        setValues(pairs, c.pairs);
        EXPECT_EQ(values(full), c.full);
        EXPECT_EQ(values(letters), c.letters);
    }
}

// The three inputs of the engine: three channels sharing a pair number form no
// pair, each labelled by its own inputs; an empty input name shows as "?".
TEST_F(RoutingLabels, ThreeChannelsOfOnePairNumberFormNoPair) {
    setValues(grouping, {0, 0, 0, 1, 1, 1, 1, 1});
    setValues(inRouting, {1, 2, 3});
    setValues(pairs, {1, 1, 1});
    setText(inNames, 2, "");
    EXPECT_EQ(values(full), (Texts{"L[SUP]A[/SUP]", "R[SUP]B[/SUP]", "?[SUP]C[/SUP]"}));
    setValues(pairs, {0, 1, 1});
    EXPECT_EQ(values(full), (Texts{"L[SUP]A[/SUP]", "m(R & ?)[SUP]B[/SUP]", "s(R & ?)[SUP]C[/SUP]"}));
}

// The labels follow the selector's group; a current group that no channel has
// (-1 after a "group-change" without an index) gives empty channel lists.
TEST_F(RoutingLabels, ChannelListsFollowTheSelectedGroup) {
    setValues(inRouting, {1, 2, 3});
    EXPECT_EQ(values(letters), (Texts{"A", "B"}));
    EXPECT_EQ(takeChain(selector->setGroupIndex(1)), Lines{});
    EXPECT_EQ(values(full), Texts{"IN3[SUP]C[/SUP]"});
    EXPECT_EQ(values(letters), Texts{"C"});
    kor::CMap<CString, kor::CAttribute> none;
    EXPECT_EQ(takeChain(full->runEvent(CString("group-change"), none)), Lines{});
    EXPECT_EQ(full->currentGroup, -1);
    EXPECT_EQ(values(full), Texts{});
}

// The groups in use, in the order of their first channel, whatever the routing;
// the items read the group names followed by ";" and the number from 1.
TEST_F(RoutingLabels, ActiveGroupsInOrderOfFirstAppearance) {
    setValues(grouping, {0, 0, 1, 1, 0, 2, 2, 2});
    setText(groupNames, 0, "Main");
    setText(groupNames, 1, "");
    EXPECT_EQ(values(groups), (Texts{"Main", "?", "3"}));
    EXPECT_EQ(rawValues(groups), (Texts{"Main;1", "?;2", "3;3"}));
    setValues(inRouting, {0, 0});
    EXPECT_EQ(rawValues(groups), (Texts{"Main;1", "?;2", "3;3"}));
    setValues(grouping, {2, 2, 2, 2, 2, 2, 2, 0});
    EXPECT_EQ(rawValues(groups), (Texts{"3;3", "Main;1"}));
}

// With "routing-label-disable-current" the list links the selector at its first
// rebuild and marks the current group's item disabled, once.
TEST_F(RoutingLabels, CurrentGroupIsMarkedDisabledOnce) {
    EXPECT_EQ(rawValues(groups), (Texts{"1;1", "2;2", "3;3", "4;4"}));
    EXPECT_EQ(groups->groupSelector, nullptr);
    CValueListAudio* menu = list("menu", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-groups"},
                                          {"routing-label-disable-current", "true"},
                                          {"group-selector", "ui.groupsel"}});
    EXPECT_EQ(menu->groupSelector, selector);
    EXPECT_EQ(rawValues(menu), (Texts{"[N/A]1;1", "2;2", "3;3", "4;4"}));
    EXPECT_EQ(takeChain(selector->setGroupIndex(1)), Lines{});
    EXPECT_EQ(rawValues(menu), (Texts{"1;1", "[N/A]2;2", "3;3", "4;4"}));
    setText(groupNames, 1, "[N/A]Side");
    EXPECT_EQ(rawValues(menu), (Texts{"1;1", "[N/A]Side;2", "3;3", "4;4"}));
    // Without the flag the selector is never linked and no item is marked.
    EXPECT_EQ(rawValues(groups), (Texts{"1;1", "[N/A]Side;2", "3;3", "4;4"}));
    EXPECT_EQ(groups->currentGroup, -1);
    // The flag without a usable selector fails the rebuild.
    Lines errors;
    list("bad-menu", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-groups"},
                      {"routing-label-disable-current", "true"}},
         &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("cannot be empty"), std::string::npos);
}

// Muted channels leave the channel lists while their group stays listed; a
// side-chain source with inputs is named after the channel's inputs.
TEST_F(RoutingLabels, MuteAndSideChain) {
    withSideChainAndMute();
    setValues(grouping, {0, 0, 0, 1, 1, 1, 1, 1});
    setValues(inRouting, {1, 2, 3});
    setValues(mute, {0, 0.5, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(values(letters), (Texts{"A", "C"}));
    setValues(mute, {0, 0, 0, 0.49, 0, 0, 0, 0});
    setValues(sideChain, {2, -1, -1, -1, -1, -1, -1, -1});
    EXPECT_EQ(values(full), (Texts{"L:sc(IN3)[SUP]A[/SUP]", "R[SUP]B[/SUP]", "IN3[SUP]C[/SUP]"}));
    // A group whose only channel is muted stays among the groups in use.
    setValues(grouping, {0, 0, 0, 1, 0, 0, 0, 0});
    setValues(mute, {0, 0, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(rawValues(groups), (Texts{"1;1", "2;2"}));
    // A source that is the channel itself or has no inputs adds nothing.
    setValues(sideChain, {0, 5, -1, -1, -1, -1, -1, -1});
    EXPECT_EQ(values(full), (Texts{"L[SUP]A[/SUP]", "R[SUP]B[/SUP]", "IN3[SUP]C[/SUP]"}));
}

// A grouping list of no channels gives an empty list in every mode.
TEST_F(RoutingLabels, NoChannelsGiveEmptyLists) {
    setValues(grouping, {});
    EXPECT_EQ(grouping->getElementCount(0), 0);
    EXPECT_EQ(values(full), Texts{});
    EXPECT_EQ(values(letters), Texts{});
    EXPECT_EQ(values(groups), Texts{});
}

// While a routing parameter is inactive the lists are empty; when it is known
// again they come back (the optional slots that have no ui-param never count).
TEST_F(RoutingLabels, InactiveParameterEmptiesTheListsUntilItReturns) {
    EXPECT_EQ(values(full), (Texts{"L[SUP]A[/SUP]", "R[SUP]B[/SUP]"}));
    EXPECT_EQ(takeChain(inRouting->setAttribute(CString("param"), "plugin.modMain.nothing", true)), Lines{});
    pump();
    EXPECT_FALSE(inRouting->isActive());
    // The ui-params learn it at the bridge's next announcement.
    paramChange(inRouting, 0, 0, 0);
    EXPECT_EQ(values(full), Texts{});
    EXPECT_EQ(values(groups), Texts{});
    EXPECT_EQ(takeChain(
                  inRouting->setAttribute(CString("param"), "plugin.modMain.io-params.in-routing", true)),
              Lines{});
    pump();
    EXPECT_EQ(values(full), (Texts{"L[SUP]A[/SUP]", "R[SUP]B[/SUP]"}));
    EXPECT_EQ(rawValues(groups), (Texts{"1;1", "2;2", "3;3", "4;4"}));
}

// A bridge that loses its parameter without announcing it: the next rebuild finds
// its ui-param inactive while reading it and leaves the lists empty.
TEST_F(RoutingLabels, ParameterFoundInactiveDuringARebuildEmptiesTheList) {
    EXPECT_EQ(rawValues(groups), (Texts{"1;1", "2;2", "3;3", "4;4"}));
    EXPECT_EQ(takeChain(inRouting->setAttribute(CString("param"), "plugin.modMain.nothing", true)), Lines{});
    pump();
    EXPECT_EQ(rawValues(groups), (Texts{"1;1", "2;2", "3;3", "4;4"}));
    for (CValueListAudio* made : {full, letters, groups}) {
        EXPECT_EQ(takeChain(made->runEvent(CString("update-values"))), Lines{});
        EXPECT_EQ(values(made), Texts{});
        EXPECT_EQ(made->allActive, 0);
    }
}

// The routing list needs all four routing bridges; the optional ones are made
// only where their bridge exists.
TEST_F(RoutingLabels, OptionalSlotsOnlyWhereTheirBridgeExists) {
    EXPECT_NE(full->slotParam(CValueListAudio::SlotMSPairs), nullptr);
    EXPECT_EQ(full->slotParam(CValueListAudio::SlotSideChain), nullptr);
    EXPECT_EQ(full->slotParam(CValueListAudio::SlotChannelMute), nullptr);
    withSideChainAndMute();
    EXPECT_NE(full->slotParam(CValueListAudio::SlotSideChain), nullptr);
    EXPECT_NE(full->slotParam(CValueListAudio::SlotChannelMute), nullptr);
    grouping->release();
    Lines errors;
    list("no-grouping", {{"mode", "audio-routing-labels"}, {"group-selector", "ui.groupsel"}}, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("non-existent object"), std::string::npos);
}

} // namespace
} // namespace kortest
