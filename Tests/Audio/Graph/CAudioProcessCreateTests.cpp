// Process definitions' children (slots, remaps, described parameters), the
// global parameters they create, and process creation from a definition.
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Support/GraphParamFixture.h"

#include <gtest/gtest.h>

namespace {

using kor::CAudioParam;
using kor::CAudioProcessBase;
using kor::CString;
using kortest::GainDefinition;
using kortest::ParamGainNode;

// Adds nothing to the shared fixture; the tests use its define, gainDefinition and create helpers
// and its tree, ctx, env, keepers and names members.
class ProcessCreation : public kortest::GraphParamTest {};

TEST_F(ProcessCreation, ChildrenAreSortedIntoSlotsRemapsAndDescribedParameters) {
    // Two allocations share index 0 and two share the name mix, while the alone slot has no
    // audio:param of its name, so the expectations below show which allocation takes a slot and
    // which slots get a description.
    GainDefinition* def = define(
        "mod", {},
        {{"audio:param-alloc", "a", {{"param-name", "gain"}, {"index", "0"}}},
         {"audio:param-alloc", "b", {{"param-name", "freq"}, {"index", "0"}}}, // the later one is slot 0
         {"audio:param-alloc", "c", {{"param-name", "mix"}, {"index", "1"}}},
         {"audio:param-alloc", "d", {{"param-name", "mix"}, {"index", "2"}}}, // same name: only d is described
         {"audio:param-alloc", "e", {{"param-name", "alone"}, {"index", "3"}}},
         {"audio:param-alloc", "f", {{"param-name", "routing"}, {"index", "4"}}},
         {"audio:param-remap", "r1", {{"orig", "x"}, {"new", "^y"}}},
         {"audio:param", "freq", {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "100"}}},
         {"audio:param", "mix", {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "0"}}},
         {"core:object", "io-params", {}},
         {"audio:param-remap", "r2", {{"orig", "z"}, {"new", "w"}}}});
    // A group of parameters, and a group inside it that is not looked at.
    kor::CObject* group = def->getNamedChild("io-params");
    // The group must be found before children can be added to it.
    ASSERT_NE(group, nullptr);
    kor::CObject* made = nullptr;
    // An empty list of error lines means the child was added; routing gives slot 4 its description
    // and becomes the third parameter entry.
    ASSERT_EQ(kortest::addChild(group, made, "audio:param", "routing", {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "0"}}),
              kortest::Lines{});
    kor::CObject* inner = nullptr;
    // The nested group holds hidden, two levels below the definition; the count of three entries
    // below shows it is not collected.
    ASSERT_EQ(kortest::addChild(group, inner, "core:object", "deeper", {}), kortest::Lines{});
    ASSERT_EQ(kortest::addChild(inner, made, "audio:param", "hidden", {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "0"}}),
              kortest::Lines{});
    // initChilds sorts the children, so it runs only after every child, including those added to
    // the group, is in place.
    ASSERT_EQ(kortest::takeChain(def->initChilds()), kortest::Lines{});

    ASSERT_NE(def->findSlot(0), nullptr);
    // Of the two allocations at index 0, the later one (b, named freq) holds the slot.
    EXPECT_EQ(kortest::str(def->findSlot(0)->paramName), "freq");
    EXPECT_NE(def->findSlot(0)->paramDef, nullptr);
    // Slot 1 (c) names mix as well, yet stays without a description because slot 2 (d) also names
    // mix.
    EXPECT_EQ(def->findSlot(1)->paramDef, nullptr);
    EXPECT_NE(def->findSlot(2)->paramDef, nullptr);
    EXPECT_EQ(def->findSlot(3)->paramDef, nullptr);
    EXPECT_NE(def->findSlot(4)->paramDef, nullptr); // matched by its own name inside the group
    // No allocation uses index 5, so there is no slot.
    EXPECT_EQ(def->findSlot(5), nullptr);
    // Remaps keep the order of the children even with other kinds of children between r1 and r2.
    ASSERT_EQ(def->getRemaps().getCount(), 2);
    EXPECT_EQ(kortest::str(def->getRemaps()[0]->origName), "x");
    EXPECT_EQ(kortest::str(def->getRemaps()[1]->origName), "z");
    ASSERT_EQ(def->getParamEntries().getCount(), 3);
    // Each suffix is a dot followed by the path below the definition, so a parameter inside a
    // group carries the group's name as well.
    EXPECT_EQ(kortest::str(def->getParamEntries()[0].suffix), ".freq");
    EXPECT_EQ(kortest::str(def->getParamEntries()[1].suffix), ".mix");
    EXPECT_EQ(kortest::str(def->getParamEntries()[2].suffix), ".io-params.routing");
}

// Of the four parameters, a global one and a storable one get a node; one with neither flag, and a
// global one under an entered remap, get none under their own names.
TEST_F(ProcessCreation, GlobalParametersGetTheirDescriptionUnlessRemapped) {
    GainDefinition* def = define("mod", {},
                                 {{"audio:param", "level", {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "3"}, {"is-global", "true"}}},
                                  {"audio:param", "kept", {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "4"}, {"is-storable", "true"}}},
                                  {"audio:param", "private", {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "5"}}},
                                  {"audio:param", "moved", {{"converter", "real"}, {"min-values", "-1000"}, {"max-values", "1000"}, {"def-values", "6"}, {"is-global", "true"}}}});
    // The remap is entered before createParams so that moved is redirected away from its own name;
    // leaveRemap at the end pairs with it.
    tree->collector->enterRemap("plugin.mod.moved", "plugin.elsewhere");
    def->createParams("plugin.mod", tree->collector, 0.5);
    EXPECT_TRUE(tree->collector->getParam("plugin.mod.level")->isAssigned());
    EXPECT_TRUE(tree->collector->getParam("plugin.mod.kept")->isAssigned());
    // A parameter that is neither global nor storable gets no node at all.
    EXPECT_EQ(tree->collector->params.findNode(CString("plugin.mod.private")), nullptr);
    EXPECT_EQ(tree->collector->params.findNode(CString("plugin.mod.moved")), nullptr);
    tree->collector->leaveRemap("plugin.mod.moved");
}

TEST_F(ProcessCreation, AProcessIsSetUpInOrderAndRegistersItsKernelsOncePerInstance) {
    // A stack index shift of 2 is added to the element index the process is created with.
    GainDefinition* def = gainDefinition("gainDef", false, "1", {{"stack-index-shift", "2"}});
    unsigned long error = 0;
    // Created with group index 4, element index 1 and time 0.25, as the expectations below show.
    auto* first = dynamic_cast<ParamGainNode*>(create(def, "plugin.first", &error, 4, 1, 0.25));
    ASSERT_EQ(error, 0u);
    ASSERT_NE(first, nullptr);
    // Calls come in this order: parameter registration, then registering and fetching the kernel
    // function, then init.
    EXPECT_EQ(first->calls, (std::vector<std::string>{"regParam0", "regNUVAKFunc0", "getNUVAKFunc0", "init"}));
    EXPECT_EQ(first->elementIndex, 3); // element 1 plus the shift of 2
    EXPECT_EQ(first->groupIndex, 4);
    EXPECT_EQ(first->time, 0.25);
    EXPECT_EQ(first->def, def);
    EXPECT_EQ(first->context, ctx.get());
    EXPECT_EQ(first->audioEnv, tree->env);
    // The main port is input port 0.
    EXPECT_EQ(first->mainPort, first->findInputPortData(0));
    EXPECT_EQ(first->hasOwnOutput, 1);
    EXPECT_EQ(first->sampleRate, 44100.0);

    // A second process in the same environment fetches the kernel function without registering it
    // again, so the registration count stays at 1.
    auto* second = dynamic_cast<ParamGainNode*>(create(def, "plugin.second"));
    EXPECT_EQ(second->calls, (std::vector<std::string>{"regParam0", "getNUVAKFunc0", "init"}));
    EXPECT_EQ(ParamGainNode::registrations, 1);

    // Another instance (environment) registers them again.
    kor::CAudioProcessEnv other;
    // A new environment that shares the context and collector, so only the environment differs
    // from the processes above.
    other.context = ctx.get();
    other.collector = tree->collector;
    CString otherName("plugin.other");
    kor::CPtrKeeper<CAudioProcessBase*> keeper;
    // createProcess returns 0 on success; the time is 0.0, both indices are 0 and every flag is
    // false.
    ASSERT_EQ(def->createProcess(keeper, &otherName, &other, 0.0, 0, 0, false, false, false), 0u);
    EXPECT_EQ(ParamGainNode::registrations, 2);
}

TEST_F(ProcessCreation, RemapsAreCountedPerProcessAndLeftWhenItGoes) {
    GainDefinition* def = define("mod", {},
                                 {{"audio:param-remap", "r1", {{"orig", "gain"}, {"new", "^shared-gain"}}},
                                  {"audio:param-remap", "r2", {{"orig", "mute"}, {"new", "/plugin.mute"}}},
                                  {"audio:param-remap", "r3", {{"orig", "^level"}, {"new", ".x"}}}});
    // Reads a remap's use count, giving 0 when the collector holds no entry for the key.
    auto count = [&](const char* key) {
        const auto* node = tree->collector->remaps.findNode(CString(key));
        return node != nullptr ? node->value.useCount : 0;
    };
    // With base plugin.main.mod, ^shared-gain drops the last segment to give
    // plugin.main.shared-gain, /plugin.mute is taken as an absolute name, and the original name
    // ^level becomes the key plugin.main.level.
    auto* a = create(def, "plugin.main.mod");
    // One key per remap child.
    EXPECT_EQ(a->remapKeys.getCount(), 3);
    EXPECT_EQ(count("plugin.main.mod.gain"), 1);
    EXPECT_EQ(count("plugin.main.mod.mute"), 1);
    EXPECT_EQ(count("plugin.main.level"), 1);
    EXPECT_EQ(kortest::str(tree->collector->remaps.findNode(CString("plugin.main.mod.gain"))->value.newName),
              "plugin.main.shared-gain");
    EXPECT_EQ(kortest::str(tree->collector->remaps.findNode(CString("plugin.main.level"))->value.newName),
              "plugin.main.mod.x");

    // A second process with the same name raises the existing use counts to 2 instead of adding
    // entries.
    create(def, "plugin.main.mod");
    EXPECT_EQ(count("plugin.main.mod.gain"), 2);
    EXPECT_EQ(count("plugin.main.level"), 2);
    // Resetting the keeper of the second process destroys it and takes away one use of each of its
    // remaps.
    keepers.back()->reset();
    EXPECT_EQ(count("plugin.main.mod.gain"), 1);
    EXPECT_EQ(count("plugin.main.mod.mute"), 1);
    // Once the last process is gone, its entries leave the table and it is empty.
    keepers.front()->reset();
    EXPECT_EQ(tree->collector->remaps.findNode(CString("plugin.main.mod.gain")), nullptr);
    EXPECT_EQ(tree->collector->remaps.getCount(), 0);
}

TEST_F(ProcessCreation, AProcessWhoseInitFailsIsDestroyedAndTheKeeperLeftEmpty) {
    GainDefinition* def = gainDefinition("gainDef", true);
    // The old node sits in the last keeper, which the failing creation below reuses.
    auto* old = create(def, "plugin.old");
    ASSERT_NE(old, nullptr);
    // The flag makes init of the next node fail.
    ParamGainNode::failInit = true;
    CString failing("plugin.failing");
    // Passing the keeper that holds the old node makes creation replace it.
    unsigned long error = def->createProcess(*keepers.back(), &failing, &env, 0.0, 0, 0, false, false, false);
    const auto lines = kortest::takeChain(error);
    ASSERT_GE(lines.size(), 2u);
    // The error chain holds more than one line; the first is the refusal.
    EXPECT_EQ(lines[0], "refused");
    EXPECT_EQ(keepers.back()->get(), nullptr); // the old node went when the new one was handed over
    // The failed node's subscription went with it: the parameter has no subscriber.
    EXPECT_EQ(tree->collector->getParam("plugin.failing.gain")->getSubscribers(), nullptr);
}

TEST_F(ProcessCreation, AKeepersOldNodeGoesAfterTheNewOneIsSetUpAndBeforeItsInit) {
    GainDefinition* def = gainDefinition("gainDef", true);
    create(def, "plugin.old");
    names.emplace_back("plugin.new"); // kept as long as the node
    ASSERT_EQ(def->createProcess(*keepers.back(), &names.back(), &env, 0.0, 0, 0, false, false, false), 0u);
    // The new node registers its parameters while the old node still exists, and the old node is
    // destroyed before the new node's init runs.
    EXPECT_EQ(ParamGainNode::lifeLog, (std::vector<std::string>{"regParam0 plugin.old", "init plugin.old",
                                                                "regParam0 plugin.new", "destroy plugin.old",
                                                                "init plugin.new"}));
}

// With is-stacked the definition normally yields a CAudioProcessStack wrapper, not its own class.
TEST_F(ProcessCreation, AStackedDefinitionMakesAStackedProcessUnlessAskedForItsOwnClass) {
    GainDefinition* stacked = gainDefinition("stacked", false, "1", {{"is-stacked", "true"}});
    CAudioProcessBase* outer = create(stacked, "plugin.stacked");
    ASSERT_NE(dynamic_cast<kor::CAudioProcessStack*>(outer), nullptr);
    // The stack wrapper has no output of its own, unlike the plain process in the earlier test.
    EXPECT_EQ(outer->hasOwnOutput, 0);
    // As the inner process of a stack, the definition makes its own class.
    CString inner("plugin.stacked.0");
    kor::CPtrKeeper<CAudioProcessBase*> keeper;
    // With the first two flags set the definition makes its own class, and the process is marked
    // both per-item and inner.
    ASSERT_EQ(stacked->createProcess(keeper, &inner, &env, 0.0, 0, 0, true, true, false), 0u);
    EXPECT_NE(dynamic_cast<ParamGainNode*>(keeper.get()), nullptr);
    EXPECT_EQ(keeper->isPerItem, 1);
    EXPECT_EQ(keeper->isInnerProcess, 1);
}

} // namespace
