// The serial generator: items that scale the parameters and delay their
// sections, nesting, and the chains it refuses to build.
#include "Support/FilterDesigns.h"
#include "Support/FilterGeneratorTree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kor;
using kortest::GeneratorTree;

// A generator that yields one section and records the parameters it was given:
// type 0, gain = parameter count, a = the parameters.
class ProbeGen : public CAudioFilterGen {
public:
    static CObject* create(const CObjectHandlers* handlers) {
        ProbeGen* object = new ProbeGen;
        object->setHandlers(handlers);
        return object;
    }
    void generate(CAudioFilterStack& stack, double, const double* params, int count) const override {
        stack.clear();
        CAudioFilterStackItem& item = stack.addItem(0, count);
        for (int i = 0; i < count; ++i)
            item.a.add(params[i]);
    }
};

class SerialGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        kortest::registerClass<ProbeGen>("test:probe");
        flt = tree.make<CObject>(tree.root, "core:object", "flt");
        probe = tree.make<CObject>(flt, "test:probe", "probe");
        ASSERT_NE(probe, nullptr) << tree.message();
    }

    // A serial generator under flt with one item per (fltgen, z, adjust).
    const CAudioFilterSerialGen* serial(const char* name,
                                        std::initializer_list<std::tuple<const char*, const char*, const char*>> items,
                                        CObject* parent = nullptr) {
        CObject* gen = tree.open(parent ? parent : flt, "audio:fltgen-serial", name, {{"is-parallel", "false"}});
        if (gen == nullptr)
            return nullptr;
        for (const auto& [fltgen, z, adjust] : items)
            if (!tree.make<CAudioFilterSerialGenItem>(gen, "audio:fltgen-serial-item", "item",
                                                      {{"fltgen", fltgen}, {"z", z}, {"adjust", adjust}}))
                return nullptr;
        return dynamic_cast<const CAudioFilterSerialGen*>(tree.close(gen));
    }

    GeneratorTree tree;
    CObject* flt = nullptr;
    CObject* probe = nullptr;
};

TEST_F(SerialGenerator, ItemsScaleTheParametersTheyPassOn) {
    const CAudioFilterSerialGen* gen = serial("s", {{"^^probe", "0", "0.5,2"},          // shorter than the count
                                                    {"^^probe", "0", "2,3,4,5,6"},      // longer
                                                    {"^^probe", "0", ""},               // none
                                                    {"^^probe", "0", "0.5,,2"},         // an empty piece dropped
                                                    {"^^probe", "0", "x,2"}});          // not a number: 1
    ASSERT_NE(gen, nullptr) << tree.message();
    CAudioFilterStack stack;
    const double p[3] = {100.0, 10.0, 1.0};
    gen->generate(stack, 48000.0, p, 3);
    ASSERT_EQ(stack.getCount(), 5);
    const double want[5][3] = {{50, 20, 1}, {200, 30, 4}, {100, 10, 1}, {50, 20, 1}, {100, 20, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(stack[i].gain, 3.0);
        ASSERT_EQ(stack[i].a.getCount(), 3);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(stack[i].a[j], want[i][j]) << i << " " << j;
    }
    // A count of 0 reaches every generator as 0.
    gen->generate(stack, 48000.0, p, 0);
    ASSERT_EQ(stack.getCount(), 5);
    EXPECT_EQ(stack[4].gain, 0.0);
}

TEST_F(SerialGenerator, NestedDelaysAddUp) {
    const CAudioFilterSerialGen* inner = serial("inner", {{"^^probe", "2", ""}, {"^^probe", "2", ""}});
    ASSERT_NE(inner, nullptr) << tree.message();
    const CAudioFilterSerialGen* outer = serial("outer", {{"^^inner", "3", ""}, {"^^probe", "0", ""}});
    ASSERT_NE(outer, nullptr) << tree.message();
    CAudioFilterStack stack;
    stack.parallel = 1;
    const double p[1] = {1.0};
    outer->generate(stack, 48000.0, p, 1);
    ASSERT_EQ(stack.getCount(), 3);
    EXPECT_EQ(stack[0].delay, 5);
    EXPECT_EQ(stack[1].delay, 5);
    EXPECT_EQ(stack[2].delay, 0);
    EXPECT_EQ(stack.parallel, 0);
    EXPECT_EQ(stack.chainDelay, 0);
}

TEST_F(SerialGenerator, WithoutItemsOrGeneratorsItYieldsNothing) {
    const CAudioFilterSerialGen* empty = serial("empty", {});
    ASSERT_NE(empty, nullptr);
    CAudioFilterStack stack;
    stack.addItem(1, 1.0);
    const double p[2] = {1.0, 2.0};
    empty->generate(stack, 48000.0, p, 2);
    EXPECT_EQ(stack.getCount(), 0);
    // An item whose generator is missing or not a generator fails its init.
    EXPECT_EQ(serial("missing", {{"^^nothing", "0", ""}}), nullptr);
    EXPECT_NE(tree.message().find("non-existent object"), std::string::npos) << tree.message();
    EXPECT_EQ(serial("wrong", {{"^", "0", ""}}, probe), nullptr);
    EXPECT_EQ(serial("plain", {{"/flt", "0", ""}}), nullptr);
    EXPECT_NE(tree.message().find("of incompatible type"), std::string::npos) << tree.message();
    EXPECT_EQ(serial("blank", {{"", "0", ""}}), nullptr);
    EXPECT_EQ(tree.message(), "Object name attribute 'fltgen' cannot be empty.");
}

// An item may name the generator it belongs to, or one that holds it; such a
// chain would run forever, so the generator that closes it is refused.
TEST_F(SerialGenerator, AChainThatReachesItselfIsRefused) {
    EXPECT_EQ(serial("self", {{"^^probe", "0", ""}, {"^", "0", ""}}), nullptr);
    EXPECT_EQ(tree.message(), "The filter generator reaches itself through its items.");
    EXPECT_EQ(flt->findObjectInternal("self"), nullptr);

    // outer holds inner, whose item names outer: inner initialises first (outer has
    // no items yet), outer closes the circle and is refused.
    CObject* outer = tree.open(flt, "audio:fltgen-serial", "outer", {{"is-parallel", "false"}});
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(serial("inner", {{"^^", "0", ""}}, outer), nullptr) << tree.message();
    ASSERT_NE(tree.make<CAudioFilterSerialGenItem>(outer, "audio:fltgen-serial-item", "item",
                                                   {{"fltgen", "^inner"}, {"z", "0"}, {"adjust", ""}}),
              nullptr);
    auto* kept = dynamic_cast<CAudioFilterSerialGen*>(outer);
    const std::vector<std::string> lines = kortest::takeChain(outer->initChilds());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "The filter generator reaches itself through its items.");
    // Left without items: a generator that still names it gets no sections.
    EXPECT_EQ(kept->entries.getCount(), 0);
    CAudioFilterStack stack;
    const double p[1] = {1.0};
    kept->generate(stack, 48000.0, p, 1);
    EXPECT_EQ(stack.getCount(), 0);
}

TEST_F(SerialGenerator, NestingDeeperThanTheLimitIsRefused) {
    // A chain of serial generators, each naming the one before twice.
    std::vector<std::string> names;
    const CAudioFilterSerialGen* last = nullptr;
    for (int level = 1; level <= CAudioFilterSerialGen::kMaxNesting + 1; ++level) {
        names.push_back("s" + std::to_string(level));
        const std::string below = level == 1 ? "^^probe" : "^^" + names[names.size() - 2];
        last = serial(names.back().c_str(), {{below.c_str(), "0", ""}, {below.c_str(), "1", ""}});
        if (level <= CAudioFilterSerialGen::kMaxNesting) {
            ASSERT_NE(last, nullptr) << level << " " << tree.message();
        }
    }
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(tree.message(), "Serial filter generators are nested more than 16 deep.");
}

// A fifth-order Butterworth high-pass of the product's kind, from a one-pole stage
// and two second-order sections whose Q values the items scale from the filter's
// 0.7071: the product of its sections' designs, and close to -3 dB at the
// frequency (the one-pole stage is not exactly a bilinear one).
TEST_F(SerialGenerator, HighPassCascadeMatchesItsSections) {
    ASSERT_NE(tree.make<CAudioFilterRBJGen>(flt, "audio:fltgen-rbj", "hp2_rbj_q",
                                            {{"type", "1"}, {"is-q", "true"}, {"is-type2", "false"},
                                             {"is-inverted", "false"}, {"is-heq", "false"}}),
              nullptr);
    ASSERT_NE(tree.make<CAudioFilterLPHP1Gen>(flt, "audio:fltgen-lphp1", "hp1", {{"type", "4"}, {"use-gain", "true"}}),
              nullptr);
    const CAudioFilterSerialGen* gen = serial(
        "hp5", {{"^^hp1", "0", "1.0,1.0"}, {"^^hp2_rbj_q", "0", "1.0,1.0,0.8768208"}, {"^^hp2_rbj_q", "0", "1.0,1.0,2.29104794"}});
    ASSERT_NE(gen, nullptr) << tree.message();
    const double rate = 48000.0;
    const double p[3] = {30.0, 1.0, 0.7071};
    CAudioFilterStack stack;
    gen->generate(stack, rate, p, 3);
    ASSERT_EQ(stack.getCount(), 3);
    EXPECT_EQ(stack[0].type, 9);
    EXPECT_EQ(stack[1].type, 2);
    EXPECT_EQ(stack[2].type, 2);
    for (double w : {0.001, 0.01, 0.1, 1.0}) {
        const kortest::Complex want =
            kortest::onePoleCascade(false, 1, 30.0, rate, w) *
            kortest::cookbook(1, 30.0, 1.0, 0.7071 * 0.8768208, rate, kortest::Bandwidth::Q).at(w) *
            kortest::cookbook(1, 30.0, 1.0, 0.7071 * 2.29104794, rate, kortest::Bandwidth::Q).at(w);
        EXPECT_LT(std::abs(kortest::stackResponse(stack, w) - want), 1e-9) << w;
    }
    EXPECT_NEAR(kortest::decibels(kortest::stackResponse(stack, 2.0 * M_PI * 30.0 / rate)), -3.0103, 0.03);
}

} // namespace
