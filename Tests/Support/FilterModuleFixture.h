/*
 * Sets up the filter module under test in the shared tree's "audio" object, with "flt" holding
 * generators and "fltarray" holding generator arrays. Each test builds generators with generator
 * or sectionsGen, then an array whose items name them by path with genArray. It then writes an
 * "audio:modFilter" definition over that array and its parameter slots with filterDef. makeFilter
 * turns the definition into a process with a fresh sink on its output and a feed on its input, and
 * render pushes one block through both. spyOn reroutes one section kind's process kernels to
 * logging functions whose log SetUp empties.
 */
#pragma once
// The filter module under test: "audio:modFilter" definitions in a shared tree
// that also holds filter generators (the product's kinds and a programmable
// one), made into processes fed through a port and drained into a sink. Spy
// kernels can stand in for a section type's process kernels to record the calls.
#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Support/GraphParamFixture.h"
#include "Audio/Processes/CModFilter.h"
#include "Support/ClassRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kortest {

// A generator whose sections the test sets: kind, gain, delay and one
// coefficient each (a first-order section with coefficient 1 passes its input).
class TestSectionsGen : public kor::CAudioFilterGen {
public:
    // Each entry becomes one stack item, added in vector order, with its coefficients appended to
    // the item's a list in order.
    struct Section {
        int32_t kind;
        double gain;
        int32_t delay;
        std::vector<double> coefficients;
    };
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* g = new TestSectionsGen;
        g->setHandlers(handlers);
        return g;
    }
    // Clears the stack first, so that a second call replaces the sections instead of adding to
    // them. It ignores its second argument, and it records the call count and the parameters so
    // tests can see when and with what the filter regenerated.
    void generate(kor::CAudioFilterStack& stack, double, const double* params, int paramCount) const override {
        stack.clear();
        calls += 1;
        lastParams.assign(params, params + paramCount);
        for (const Section& s : sections) {
            kor::CAudioFilterStackItem& item = stack.addItem(s.kind, s.gain);
            item.delay = s.delay;
            for (double c : s.coefficients)
                item.a.add(c);
        }
        // The stack takes an int, so the flag becomes 1 or 0.
        stack.parallel = parallel ? 1 : 0;
        stack.chainDelay = chainDelay;
    }
    std::vector<Section> sections;
    bool parallel = false;
    int32_t chainDelay = 0;
    // Mutable because generate is const but must still count and record its calls.
    mutable int calls = 0;
    mutable std::vector<double> lastParams;
};

// One recorded kernel call.
struct SpyCall {
    bool gainVariant;
    double param;
    int32_t count;
};

// A function-local static, so one log is shared by both spies and by every test; SetUp clears it
// so a test sees only its own calls.
inline std::vector<SpyCall>& spyLog() {
    static std::vector<SpyCall> log;
    return log;
}

// Stand-ins for a first-order section's process kernels: output = input (x the
// argument for the gain variant); each call is recorded.
inline void spyProcess(const CNUVAKSchedule& s) {
    // Each call is logged before any sample is written. The gain variant multiplies by param, so
    // param 0.5 turns an input of 2.0 into 1.0.
    spyLog().push_back({false, s.param, s.sampleCount});
    for (int i = 0; i < s.sampleCount; ++i)
        s.data[0][i] = s.data[2][i];
}
inline void spyProcessGain(const CNUVAKSchedule& s) {
    spyLog().push_back({true, s.param, s.sampleCount});
    for (int i = 0; i < s.sampleCount; ++i)
        s.data[0][i] = s.data[2][i] * s.param;
}

class FilterModuleTest : public GraphParamTest {
protected:
    void SetUp() override {
        GraphParamTest::SetUp();
        // Built on the first SetUp and kept for the whole run, because the registered creator goes
        // on pointing at this table.
        static kor::CObjectHandlers* handlers = [] {
            auto* table = new kor::CObjectHandlers;
            kor::CModFilterDef::registerHandlers(*table);
            return table;
        }();
        // Registers the creator only when none exists under the tag, so later tests do not
        // register it again. The result of registerCreator is released without being checked.
        if (kor::CObject::Creators.findNode(kor::CString("audio:modFilter")) == nullptr)
            kor::CErrorCodeInfo::release(
                kor::CObject::registerCreator("audio:modFilter", &kor::CModFilterDef::create, handlers));
        registerClass<kor::CAudioFilterBypassGen>("audio:fltgen-bypass");
        registerClass<kor::CAudioFilterRBJGen>("audio:fltgen-rbj");
        registerClass<kor::CAudioFilterLPHP1Gen>("audio:fltgen-lphp1");
        registerClass<kor::CAudioFilterHBFGen>("audio:fltgen-hbf");
        registerClass<kor::CAudioFilterSerialGen>("audio:fltgen-serial");
        registerClass<kor::CAudioFilterSerialGenItem>("audio:fltgen-serial-item");
        registerClass<kor::CAudioFilterGenArray>("audio:fltgen-array");
        registerClass<kor::CAudioFilterGenArrayItem>("audio:fltgen-array-item");
        registerClass<TestSectionsGen>("test:fltgen-sections");
        // Cleared before the test body, so that calls logged by an earlier test are not counted.
        spyLog().clear();
        // An ASSERT in SetUp ends SetUp, so a shared tree without "audio" stops the test before
        // flt and arrays are made.
        audio = tree->shared->findObjectInternal(kor::CString("audio"));
        ASSERT_NE(audio, nullptr);
        // An empty Lines means the child was added without any error lines.
        EXPECT_EQ(kortest::addChild(audio, flt, "core:object", "flt", {}), kortest::Lines{});
        EXPECT_EQ(kortest::addChild(audio, arrays, "core:object", "fltarray", {}), kortest::Lines{});
    }

    // A generator under "audio.flt".
    kor::CObject* generator(const char* tag, const char* genName, const kortest::AttributeList& attributes) {
        kor::CObject* g = nullptr;
        EXPECT_EQ(kortest::addChild(flt, g, tag, genName, attributes), kortest::Lines{});
        return g;
    }
    TestSectionsGen* sectionsGen(const char* genName) {
        return dynamic_cast<TestSectionsGen*>(generator("test:fltgen-sections", genName, {}));
    }
    // An array under "audio.fltarray" whose item i is "audio.flt.<names[i]>".
    kor::CAudioFilterGenArray* genArray(const char* arrayName, const std::vector<std::string>& names) {
        kor::CObject* a = nullptr;
        EXPECT_EQ(kortest::addChild(arrays, a, "audio:fltgen-array", arrayName, {}), kortest::Lines{});
        for (size_t i = 0; i < names.size(); ++i) {
            kor::CObject* item = nullptr;
            const std::string path = "audio.flt." + names[i];
            const std::string index = std::to_string(i);
            EXPECT_EQ(kortest::addChild(a, item, "audio:fltgen-array-item", "item",
                                          {{"fltgen", path.c_str()}, {"index", index.c_str()}}),
                      kortest::Lines{});
        }
        EXPECT_EQ(takeChain(a->initChilds()), kortest::Lines{});
        return dynamic_cast<kor::CAudioFilterGenArray*>(a);
    }

    // An "audio:modFilter" definition: slot 0 "count" (when count is not null),
    // slot 1 "index", then one extra slot per (name, default) from slot 2 on; all
    // global, so their values can change.
    kor::CModFilterDef* filterDef(const char* defName, const char* arrayPath, const char* index,
                                  const std::vector<std::pair<const char*, const char*>>& extras = {},
                                  const kortest::AttributeList& more = {}, const char* count = nullptr) {
        // The two defaults come first and any extra attributes in more are appended after them.
        kortest::AttributeList attributes{{"gen-array", arrayPath}, {"xfade-length", "0.015"}};
        for (const auto& a : more)
            attributes.push_back(a);
        kor::CObject* object = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared, object, "audio:modFilter", defName, attributes), kortest::Lines{});
        auto* def = dynamic_cast<kor::CModFilterDef*>(object);
        // Each slot needs two children: a param-alloc named "slot<n>" that binds the parameter
        // name to index n, and the parameter itself, real-valued in -100000..100000 with the given
        // default. For example, extras {{"freq", "1000"}} makes "slot2" and a "freq" parameter
        // whose default is 1000.
        auto param = [&](const char* paramName, int slot, const char* value) {
            kor::CObject* child = nullptr;
            const std::string s = std::to_string(slot);
            const std::string allocName = "slot" + s;
            EXPECT_EQ(kortest::addChild(def, child, "audio:param-alloc", allocName.c_str(),
                                          {{"param-name", paramName}, {"index", s.c_str()}}),
                      kortest::Lines{});
            EXPECT_EQ(kortest::addChild(def, child, "audio:param", paramName,
                                          {{"converter", "real"},
                                           {"min-values", "-100000"},
                                           {"max-values", "100000"},
                                           {"def-values", value},
                                           {"is-global", "true"}}),
                      kortest::Lines{});
        };
        // Without a count value, slot 0 is never allocated, and index still takes slot 1.
        if (count != nullptr)
            param("count", 0, count);
        param("index", 1, index);
        int slot = 2;
        for (const auto& [paramName, value] : extras)
            param(paramName, slot++, value);
        // Run once, after every slot exists, so that the definition sees its whole parameter set
        // together.
        EXPECT_EQ(takeChain(def->initChilds()), kortest::Lines{});
        return def;
    }

    kor::CModFilter* makeFilter(const kor::CModFilterDef* def, const char* fullName, int channels = 1,
                                int latency = 0, double rate = 44100.0) {
        // Each call makes a new sink and a new feed, and replacing feed destroys the previous
        // feed. The channel count, latency and sample rate are passed only to the feed.
        auto* process = dynamic_cast<kor::CModFilter*>(create(def, fullName));
        sink = make<SinkNode>("sink");
        EXPECT_EQ(process->attachProcessToOutput(sink, 0, 0), 0u);
        feed = std::make_unique<TestFeed>(process->connectInputPort(0, 0, 0.0), ctx.get(), channels, 0, latency, rate);
        return process;
    }

    void render(kor::CAudioProcessBase* process, const std::vector<double>& samples) {
        // Events due at the process's time are distributed before the block, so a scheduled
        // parameter change applies to it. The filter is processed before the sink, so the sink
        // drains what the filter has just produced.
        tree->collector->distributeEvents(process->time);
        ASSERT_TRUE(feed->push(samples));
        process->process();
        sink->process();
    }

    // Points a section type's process kernels at the spies.
    void spyOn(int kind) {
        // Both spies are registered under test names, and a negative id means registration failed,
        // which stops the test. Both the plain and the gain kernel of the kind are overwritten, so
        // every process call for that kind goes to a spy.
        const int32_t p = ctx->registerFunction("test.spy", &spyProcess, 3, 1, 0, 0);
        const int32_t g = ctx->registerFunction("test.spyg", &spyProcessGain, 3, 1, 0, 0);
        ASSERT_GE(p, 0);
        ASSERT_GE(g, 0);
        ctx->filterKernelSet[kind][CNUVAKContext::kSetProcess] = p;
        ctx->filterKernelSet[kind][CNUVAKContext::kSetProcessGain] = g;
    }

    // Dereferences without checks, so record must index an existing module whose current instance
    // is set.
    static kor::CModFilterModule& instance(kor::CModFilter* f, int record = 0) { return *f->modules[record]->current; }

    kor::CObject* audio = nullptr;
    kor::CObject* flt = nullptr;
    kor::CObject* arrays = nullptr;
    SinkNode* sink = nullptr;
    std::unique_ptr<TestFeed> feed;
};

} // namespace kortest
