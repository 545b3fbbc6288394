// The process sequence and the resampler: children inserted and taken out while
// audio runs with running names, the stage chains of each mode, "Auto", and the
// round trip up and down being flat with a whole-sample latency.
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Support/GraphParamFixture.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModFilter.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModResampler.h"
#include "Support/AllocationCounter.h"
#include "Support/ClassRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace {

using kor::CModResampler;

// Registers a creator for a tag once per process. If the registry already holds a node for the
// tag, it returns at once, so the SetUp of every later test skips the work. Otherwise it builds a
// handler table, lets the registration callback fill it, and parks the table in a static list that
// is never freed. It then releases the error chain from registerCreator without looking at it.
template <class Create, class Register>
void registerTag(const char* tag, Create create, Register registration) {
    if (kor::CObject::Creators.findNode(kor::CString(tag)) != nullptr)
        return;
    auto* table = new kor::CObjectHandlers;
    registration(*table);
    // Kept for the life of the process, as the application keeps its tables.
    static auto* kept = new std::vector<kor::CObjectHandlers*>;
    kept->push_back(table);
    kor::CErrorCodeInfo::release(kor::CObject::registerCreator(tag, create, table));
}

// Each test's SetUp builds every definition the resamplers look up by name. These are two
// half-band generators, a one-item generator array for each, an interpolator, a decimator, two
// filter definitions per direction, and the up and down resampler definitions. render and setMode
// use up, down, sink and feed, so a test calls roundTrip before either of them.
class Resampler : public kortest::GraphParamTest {
protected:
    void SetUp() override {
        GraphParamTest::SetUp();
        registerTag("audio:modFilter", &kor::CModFilterDef::create, &kor::CModFilterDef::registerHandlers);
        registerTag("audio:modInterpolator", &kor::CModInterpolatorDef::create, &kor::CModInterpolatorDef::registerHandlers);
        registerTag("audio:modDecimator", &kor::CModDecimatorDef::create, &kor::CModDecimatorDef::registerHandlers);
        registerTag("audio:modResampler", &kor::CModResamplerDef::create, &kor::CModResamplerDef::registerHandlers);
        kortest::registerClass<kor::CAudioFilterHBFGen>("audio:fltgen-hbf");
        kortest::registerClass<kor::CAudioFilterGenArray>("audio:fltgen-array");
        kortest::registerClass<kor::CAudioFilterGenArrayItem>("audio:fltgen-array-item");
        // Every helper below adds children under the shared "audio" object, so a failed lookup
        // stops SetUp here.
        audio = tree->shared->findObjectInternal(kor::CString("audio"));
        ASSERT_NE(audio, nullptr);
        kor::CObject* flt = add(audio, "core:object", "flt", {});
        // These two generators differ only in their coefficient lists. The array items below refer
        // to them by the dotted paths audio.flt.<name>.
        add(flt, "audio:fltgen-hbf", "hbf106t20",
            {{"type", "0"},
             {"a", "0.035832788431062100,0.272040143396457710,0.572057197235700250,0.827124761997323770"},
             {"b", "0.134090141943066930,0.424324871271868350,0.706292142138639220,0.941503094173755220"}});
        add(flt, "audio:fltgen-hbf", "hbf116t4",
            {{"type", "0"}, {"a", "0.042454709865267684,0.393319893190328010"}, {"b", "0.170739850497499070,0.745713588720222980"}});
        kor::CObject* arrays = add(audio, "core:object", "fltarray", {});
        array(arrays, "hbf-steep5", "audio.flt.hbf106t20", "4");
        array(arrays, "hbf-soft", "audio.flt.hbf116t4", "2");
        define(audio, "audio:modInterpolator", "modUpsamplerInterpolator", {}, {});
        define(audio, "audio:modDecimator", "modDownsamplerDecimator", {}, {});
        // Both directions get identical filter definitions for each stage kind: Filter1 takes
        // hbf-steep5 with default index 4, and Filter2 takes hbf-soft with index 2. chain() tells
        // F1 from F2 by these separate definition objects.
        for (const char* f : {"modUpsamplerFilter1", "modDownsamplerFilter1"})
            filter(f, "audio.fltarray.hbf-steep5", "4");
        for (const char* f : {"modUpsamplerFilter2", "modDownsamplerFilter2"})
            filter(f, "audio.fltarray.hbf-soft", "2");
        resamplerDef("modUpsampler", true);
        resamplerDef("modDownsampler", false);
    }

    // The child's name is streamed into the expectation so a failure names the object. The
    // returned pointer stays null when addChild did not set it.
    kor::CObject* add(kor::CObject* parent, const char* tag, const char* childName,
                      const kortest::AttributeList& attributes) {
        kor::CObject* child = nullptr;
        EXPECT_EQ(kortest::addChild(parent, child, tag, childName, attributes), kortest::Lines{}) << childName;
        return child;
    }
    // Builds one array holding a single item that points at the generator path with the given
    // index. initChilds runs only once the item is in place, and its error chain must come back
    // empty.
    void array(kor::CObject* arrays, const char* arrayName, const char* path, const char* index) {
        kor::CObject* a = add(arrays, "audio:fltgen-array", arrayName, {});
        add(a, "audio:fltgen-array-item", "item", {{"fltgen", path}, {"index", index}});
        EXPECT_EQ(kortest::takeChain(a->initChilds()), kortest::Lines{});
    }
    // Children are added in the order listed and then initialized together. Creation errors count
    // as non-fatal expectation failures, so the definition is still returned and the test goes on.
    kor::CObject* define(kor::CObject* parent, const char* tag, const char* defName,
                         const kortest::AttributeList& attributes,
                         const std::vector<std::tuple<const char*, const char*, kortest::AttributeList>>& children) {
        kor::CObject* d = add(parent, tag, defName, attributes);
        for (const auto& [childTag, childName, childAttributes] : children)
            add(d, childTag, childName, childAttributes);
        EXPECT_EQ(kortest::takeChain(d->initChilds()), kortest::Lines{});
        return d;
    }
    // "count" is allocated to slot 0 and "index" to slot 1. "index" is a real parameter in 0..6
    // whose default picks the generator array entry.
    void filter(const char* defName, const char* genArray, const char* index) {
        define(audio, "audio:modFilter", defName,
               {{"gen-array", genArray}, {"xfade-length", "0.015"}, {"is-smooth-update", "true"}, {"use-time-shift", "false"}},
               {{"audio:param-alloc", "slot0", {{"param-name", "count"}, {"index", "0"}}},
                {"audio:param-alloc", "slot1", {{"param-name", "index"}, {"index", "1"}}},
                {"audio:param", "index", {{"converter", "real"}, {"min-values", "0"}, {"max-values", "6"}, {"def-values", index}}}});
    }
    // Resampler definitions sit under tree->shared, unlike the stage definitions under audio. Both
    // parameters are global: "mode" lies in 0..4 with default 1, and "host-mode" in 0..3 with
    // default 0. The tests show mode 1 builds nothing, 2 one stage, 4 three stages, and 0 follows
    // host-mode.
    void resamplerDef(const char* defName, bool up) {
        define(tree->shared, "audio:modResampler", defName,
               {{"is-upsampler", up ? "true" : "false"}, {"use-all-param-groups", "true"}, {"use-time-shift", "false"}},
               {{"audio:param-alloc", "slot0", {{"param-name", "mode"}, {"index", "0"}}},
                {"audio:param-alloc", "slot1", {{"param-name", "host-mode"}, {"index", "1"}}},
                {"audio:param", "mode", {{"converter", "real"}, {"min-values", "0"}, {"max-values", "4"}, {"def-values", "1"}, {"is-global", "true"}}},
                {"audio:param", "host-mode", {{"converter", "real"}, {"min-values", "0"}, {"max-values", "3"}, {"def-values", "0"}, {"is-global", "true"}}}});
    }

    // Searches shared first, which finds the resampler definitions, then audio with a leading dot,
    // which finds the stage definitions. It returns null when neither lookup succeeds or the
    // object is not a process definition.
    const kor::CAudioProcessDefBase* sharedDef(const char* path) const {
        kor::CObject* found = tree->shared->findObjectInternal(kor::CString(path));
        if (found == nullptr)
            found = audio->findObjectInternal(kor::CString((std::string(".") + path).c_str()));
        return dynamic_cast<const kor::CAudioProcessDefBase*>(found);
    }

    // The resampler of a definition, under the name "plugin.<defName>".
    CModResampler* resampler(const char* defName) {
        // Each process gets its own name and keeper entry in the fixture, and createProcess
        // receives the name's address.
        names.emplace_back((std::string("plugin.") + defName).c_str());
        keepers.emplace_back(std::make_unique<kor::CPtrKeeper<kor::CAudioProcessBase*>>());
        // Creation errors arrive as a chain that must be empty. The process comes back through the
        // keeper and is cast, so an object of another type yields null.
        EXPECT_EQ(kortest::takeChain(sharedDef(defName)->createProcess(*keepers.back(), &names.back(), &env, 0.0, 0, 0,
                                                                       false, false, false)),
                  kortest::Lines{});
        return dynamic_cast<CModResampler*>(keepers.back()->get());
    }

    // Upsampler feeding downsampler feeding a sink, fed on channel 0.
    void roundTrip(int channels = 1, int latency = 0) {
        up = resampler("modUpsampler");
        down = resampler("modDownsampler");
        sink = make<kortest::SinkNode>("sink");
        ASSERT_EQ(up->attachProcessToOutput(down, 0, 0), 0u);
        ASSERT_EQ(down->attachProcessToOutput(sink, 0, 0), 0u);
        // The feed pushes into the upsampler's input port 0. Its channel count and latency
        // arguments shape what reaches the sink.
        feed = std::make_unique<kortest::TestFeed>(up->connectInputPort(0, 0, 0.0), ctx.get(), channels, 0, latency);
    }
    // Queued parameter events are distributed at time 0 before the block is pushed, so a setMode
    // takes effect on this very render. The three processes then run upstream first, the only
    // order in which each finds its input ready.
    void render(const std::vector<double>& samples) {
        tree->collector->distributeEvents(0.0);
        ASSERT_TRUE(feed->push(samples));
        up->process();
        down->process();
        sink->process();
    }
    // Both resamplers get the same mode, so the downsampler removes exactly the stages the
    // upsampler adds.
    void setMode(double mode) {
        queue("plugin.modUpsampler.mode", 0, mode, 0.0);
        queue("plugin.modDownsampler.mode", 0, mode, 0.0);
    }

    // Each child as "<name> <tag>", I/D for the rate changers, F1/F2 for the filters.
    std::vector<std::string> chain(const CModResampler* r) const {
        std::vector<std::string> out;
        for (int i = 0; i < r->getChildCount(); ++i) {
            const kor::CAudioProcessDefBase* d = r->getChild(i)->def;
            const char* kind = d == sharedDef("modUpsamplerInterpolator")  ? "I"
                               : d == sharedDef("modDownsamplerDecimator") ? "D"
                               : d == sharedDef("modUpsamplerFilter1") || d == sharedDef("modDownsamplerFilter1") ? "F1"
                               : d == sharedDef("modUpsamplerFilter2") || d == sharedDef("modDownsamplerFilter2") ? "F2"
                                                                                                                  : "?";
            out.push_back(std::string(r->getChildName(i).c_str()) + " " + kind);
        }
        return out;
    }

    // The shared "audio" object, found in SetUp and parent of every stage definition.
    kor::CObject* audio = nullptr;
    // Set by roundTrip and held by the keepers, so they stay null in tests that never call it.
    CModResampler* up = nullptr;
    CModResampler* down = nullptr;
    // The end of the round trip, made through the base fixture's make.
    kortest::SinkNode* sink = nullptr;
    std::unique_ptr<kortest::TestFeed> feed;
};

// Mode 1 is the default and builds no children, so the four samples arrive unchanged with zero
// latency.
TEST_F(Resampler, OneXPassesTheInputThrough) {
    roundTrip();
    render({1, 2, 3, 4});
    EXPECT_EQ(up->getChildCount(), 0);
    EXPECT_EQ(down->getChildCount(), 0);
    ASSERT_EQ(sink->samples.size(), 1u);
    EXPECT_EQ(sink->samples[0], (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(sink->mainPort->channels[0].latency, 0);
}

// The downsampler mirrors the upsampler's stages, filter before decimator, so its filter runs at
// the raised rate. Names carry a running count of 0 and 1. The last upsampler child runs at 2 x
// 44100 = 88200, while the sink gets all 16 samples back at 44100.
TEST_F(Resampler, TwoXBuildsOneStageWithRunningNamesAndRaisesTheRate) {
    roundTrip();
    setMode(2.0);
    render(std::vector<double>(16, 0.5));
    EXPECT_EQ(chain(up), (std::vector<std::string>{"plugin.modUpsampler.modInterpDecim0 I",
                                                    "plugin.modUpsampler.modFilter1 F1"}));
    EXPECT_EQ(chain(down), (std::vector<std::string>{"plugin.modDownsampler.modFilter1 F1",
                                                      "plugin.modDownsampler.modInterpDecim0 D"}));
    EXPECT_EQ(up->getChild(1)->outputSampleRate, 88200.0);
    EXPECT_EQ(sink->sampleRate, 44100.0);
    EXPECT_EQ(sink->samples[0].size(), 16u);
}

// Mode 4 builds three stages, named 0 to 5, with the last at 8 x 44100. Dropping to mode 2 keeps
// stage 0 and its names. Returning to 4 numbers the new stages 6 to 9, so the counter never
// rewinds. The sink gets 3 x 32 = 96 samples at the host rate.
TEST_F(Resampler, EightXThenTwoXThenEightXWorksAtTheFarEnds) {
    roundTrip();
    setMode(4.0);
    render(std::vector<double>(32, 0.5));
    EXPECT_EQ(chain(up), (std::vector<std::string>{
                             "plugin.modUpsampler.modInterpDecim0 I", "plugin.modUpsampler.modFilter1 F1",
                             "plugin.modUpsampler.modInterpDecim2 I", "plugin.modUpsampler.modFilter3 F2",
                             "plugin.modUpsampler.modInterpDecim4 I", "plugin.modUpsampler.modFilter5 F2"}));
    EXPECT_EQ(chain(down), (std::vector<std::string>{
                               "plugin.modDownsampler.modFilter5 F2", "plugin.modDownsampler.modInterpDecim4 D",
                               "plugin.modDownsampler.modFilter3 F2", "plugin.modDownsampler.modInterpDecim2 D",
                               "plugin.modDownsampler.modFilter1 F1", "plugin.modDownsampler.modInterpDecim0 D"}));
    EXPECT_EQ(up->getChild(5)->outputSampleRate, 8 * 44100.0);
    // The steep design (4 coefficient pairs) next to the host rate, the gentle one (2 pairs) beyond.
    auto sectionKind = [](kor::CAudioProcessBase* p) {
        auto* f = dynamic_cast<kor::CModFilter*>(p);
        // Returns -1 for a child that is not a CModFilter or has no active section stack, so a
        // wrong child cannot match a real type.
        if (f == nullptr || f->modules.getCount() == 0 || f->modules[0]->current->activeHead == nullptr)
            return -1;
        return static_cast<int>(f->modules[0]->current->activeHead->stack[0].type);
    };
    // Up child 1 and down child 4 are the F1 stages next to the host rate. Up child 3 and down
    // child 0 are F2 stages.
    EXPECT_EQ(sectionKind(up->getChild(1)), 16);
    EXPECT_EQ(sectionKind(up->getChild(3)), 14);
    EXPECT_EQ(sectionKind(down->getChild(4)), 16);
    EXPECT_EQ(sectionKind(down->getChild(0)), 14);
    setMode(2.0);
    render(std::vector<double>(32, 0.5));
    EXPECT_EQ(chain(up), (std::vector<std::string>{"plugin.modUpsampler.modInterpDecim0 I",
                                                    "plugin.modUpsampler.modFilter1 F1"}));
    EXPECT_EQ(chain(down), (std::vector<std::string>{"plugin.modDownsampler.modFilter1 F1",
                                                      "plugin.modDownsampler.modInterpDecim0 D"}));
    setMode(4.0);
    render(std::vector<double>(32, 0.5));
    EXPECT_EQ(chain(up), (std::vector<std::string>{
                             "plugin.modUpsampler.modInterpDecim0 I", "plugin.modUpsampler.modFilter1 F1",
                             "plugin.modUpsampler.modInterpDecim6 I", "plugin.modUpsampler.modFilter7 F2",
                             "plugin.modUpsampler.modInterpDecim8 I", "plugin.modUpsampler.modFilter9 F2"}));
    // The downsampler's outermost filter is now number 9, and its last child is still the original
    // decimator 0.
    EXPECT_EQ(chain(down).front(), "plugin.modDownsampler.modFilter9 F2");
    EXPECT_EQ(chain(down).back(), "plugin.modDownsampler.modInterpDecim0 D");
    // Every block reached the sink at the host rate.
    EXPECT_EQ(sink->samples[0].size(), 96u);
    EXPECT_EQ(sink->sampleRate, 44100.0);
}

// Mode 0 is "Auto": the stage count equals host-mode, at two children per stage. A fractional mode
// rounds to the nearest integer. 2.4 becomes 2, one stage and 2 children; 3.6 becomes 4, three
// stages and 6 children.
TEST_F(Resampler, AutoFollowsTheHostModeAndAFractionalModeRounds) {
    roundTrip();
    setMode(0.0);
    // The host modes the plug-in core sets offline at 44.1, 96 and 192 kHz with
    // the default level, then in real time.
    const std::pair<double, int> cases[] = {{2.0, 2}, {1.0, 1}, {0.0, 0}, {3.0, 3}, {0.0, 0}};
    // Mode stays 0 throughout. Each render delivers the new host-mode and rebuilds the stages, and
    // the return from 3 to 0 checks that every stage is taken out.
    for (const auto& [hostMode, stages] : cases) {
        queue("plugin.modUpsampler.host-mode", 0, hostMode, 0.0);
        queue("plugin.modDownsampler.host-mode", 0, hostMode, 0.0);
        render(std::vector<double>(8, 0.25));
        EXPECT_EQ(up->getChildCount(), 2 * stages) << hostMode;
        EXPECT_EQ(down->getChildCount(), 2 * stages) << hostMode;
    }
    setMode(2.4);
    render(std::vector<double>(8, 0.25));
    EXPECT_EQ(up->getChildCount(), 2);
    setMode(3.6);
    render(std::vector<double>(8, 0.25));
    EXPECT_EQ(up->getChildCount(), 6);
}

// Stage definitions are resolved during createProcess, since no mode is set here. Once the
// interpolator's definition is released, creation reports the missing path and leaves the keeper
// empty.
TEST_F(Resampler, AStageDefinitionThatCannotBeFoundFailsCreation) {
    kor::CObject* d = define(tree->shared, "audio:modResampler", "broken", {{"is-upsampler", "true"}}, {});
    ASSERT_NE(d, nullptr);
    // Take the interpolator's definition away.
    kor::CObject* interp = audio->findObjectInternal(kor::CString(".modUpsamplerInterpolator"));
    ASSERT_NE(interp, nullptr);
    interp->release();
    names.emplace_back("plugin.broken");
    kor::CPtrKeeper<kor::CAudioProcessBase*> keeper;
    const std::vector<std::string> lines = kortest::takeChain(
        dynamic_cast<kor::CAudioProcessDefBase*>(d)->createProcess(keeper, &names.back(), &env, 0.0, 0, 0, false, false,
                                                                   false));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("Unable to find object 'shared::audio.modUpsamplerInterpolator'"), std::string::npos)
        << lines.front();
    EXPECT_EQ(keeper.get(), nullptr);
}

// The impulse response of the round trip, and its magnitude and group delay.
std::complex<double> response(const std::vector<double>& h, double w) {
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

// For modes 2, 3 and 4, the 2048-sample impulse response must stay within 0.01 dB of unity from 10
// Hz to 0.8 x 22050 = 17640 Hz, on a grid that grows 2% per step.
TEST_F(Resampler, UpThenDownIsFlatToFourFifthsOfNyquist) {
    for (double mode : {2.0, 3.0, 4.0}) {
        roundTrip();
        setMode(mode);
        std::vector<double> impulse(2048, 0.0);
        impulse[0] = 1.0;
        render(impulse);
        const std::vector<double> h = sink->samples[0];
        ASSERT_EQ(h.size(), 2048u);
        double worst = 0.0;
        for (double f = 10.0; f <= 0.8 * 22050.0; f *= 1.02) {
            // For example, f = 11025 Hz gives w = pi/2.
            const double db = 20.0 * std::log10(std::abs(response(h, 2.0 * M_PI * f / 44100.0)));
            worst = std::max(worst, std::fabs(db));
        }
        EXPECT_LE(worst, 0.01) << mode;
        // Group delay at 100 Hz in host samples, from the phase slope.
        const double w = 2.0 * M_PI * 100.0 / 44100.0, dw = 1e-4;
        // The delay in samples is minus the phase slope, taken as a centered difference over 2·dw
        // around w of about 0.01425.
        const double delay = -(std::arg(response(h, w + dw)) - std::arg(response(h, w - dw))) / (2.0 * dw);
        // The measured delay goes into the test report whether or not the checks pass.
        RecordProperty("group_delay_100Hz_mode" + std::to_string(static_cast<int>(mode)), std::to_string(delay));
        EXPECT_GT(delay, 0.0);
        // The half-band filters declare their delay, rounded at each stage's rate:
        // the published latency lies within a sample of the delay.
        EXPECT_LE(std::fabs(sink->mainPort->channels[0].latency - delay), 1.0) << mode;
        // The old pair is detached before the next iteration's roundTrip builds a fresh one.
        for (auto* p : {up, down})
            p->disconnect();
    }
}

// For each input latency 0..15, an impulse at input sample `latency` goes through a lone
// interpolator or decimator. The index of the first nonzero output must equal the latency the sink
// reports.
TEST_F(Resampler, RateChangersDeclareTheDelayOfAnImpulseThroughThem) {
    for (int latency = 0; latency < 16; ++latency) {
        for (const char* defName : {"modUpsamplerInterpolator", "modDownsamplerDecimator"}) {
            names.emplace_back((std::string("plugin.") + defName + std::to_string(latency)).c_str());
            keepers.emplace_back(std::make_unique<kor::CPtrKeeper<kor::CAudioProcessBase*>>());
            ASSERT_EQ(kortest::takeChain(sharedDef(defName)->createProcess(*keepers.back(), &names.back(), &env, 0.0, 0,
                                                                           0, false, false, false)),
                      kortest::Lines{});
            kor::CAudioProcessBase* p = keepers.back()->get();
            auto* s = make<kortest::SinkNode>("sink");
            ASSERT_EQ(p->attachProcessToOutput(s, 0, 0), 0u);
            kortest::TestFeed in(p->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, latency);
            // The host's time zero sits at input sample `latency`.
            std::vector<double> x(40, 0.0);
            x[latency] = 1.0;
            ASSERT_TRUE(in.push(x));
            p->process();
            s->process();
            const int declared = s->mainPort->channels[0].latency;
            // at stays -1 when every output sample is zero.
            int at = -1;
            for (size_t i = 0; i < s->samples[0].size(); ++i)
                if (s->samples[0][i] != 0.0 && at < 0)
                    at = static_cast<int>(i);
            EXPECT_EQ(at, declared) << defName << " " << latency;
            p->disconnect();
        }
    }
}

// The running counter makes names: "a" gets 0, "b" 1 and "c" 2, giving the order c, a, b. Each
// interpolator doubles the rate with gain 2, so {1} first gives {2, 0}. Three of them give 8
// samples, starting at 8, at 8 x 44100. After the removals, {3} through c alone gives {6, 0}, and
// the re-inserted "d" is numbered 3.
TEST_F(Resampler, TheSequenceInsertsAndRemovesChildrenAnywhereAndKeepsCounting) {
    CModResampler* seq = resampler("modUpsampler");
    auto* s = make<kortest::SinkNode>("sink");
    ASSERT_EQ(seq->attachProcessToOutput(s, 0, 0), 0u);
    kortest::TestFeed in(seq->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    const kor::CAudioProcessDefBase* interp = sharedDef("modUpsamplerInterpolator");
    auto run = [&](const std::vector<double>& x) {
        ASSERT_TRUE(in.push(x));
        seq->process();
        s->process();
    };
    run({1, 2});
    EXPECT_EQ(s->samples[0], (std::vector<double>{1, 2}));
    // Inserting into an empty sequence puts the stage between input and sink.
    seq->insertProcess(0, kor::CString("a"), interp, -1);
    run({1});
    EXPECT_EQ(s->samples[0], (std::vector<double>{1, 2, 2, 0}));
    seq->insertProcess(1, kor::CString("b"), interp, -1);
    seq->insertProcess(0, kor::CString("c"), interp, -1);
    run({1});
    // Three interpolators: 8 samples of gain 8 at 8 times the rate.
    ASSERT_EQ(s->samples[0].size(), 12u);
    EXPECT_EQ(s->samples[0][4], 8.0);
    EXPECT_EQ(s->sampleRate, 8 * 44100.0);
    EXPECT_EQ(std::string(seq->getChildName(0).c_str()), "plugin.modUpsampler.c2");
    EXPECT_EQ(std::string(seq->getChildName(2).c_str()), "plugin.modUpsampler.b1");
    // Removing a middle child reconnects its neighbours, and removing the last hands its consumers
    // to the new last child.
    seq->removeProcess(1); // the middle one: c feeds b
    seq->removeProcess(1); // the last one: c serves the consumers
    run({3});
    EXPECT_EQ(s->samples[0][12], 6.0);
    EXPECT_EQ(s->samples[0].size(), 14u);
    seq->removeProcess(0); // the only one: the input passes through again
    seq->insertProcess(0, kor::CString("d"), interp, -1);
    EXPECT_EQ(std::string(seq->getChildName(0).c_str()), "plugin.modUpsampler.d3");
    run({5});
    EXPECT_EQ(s->samples[0].back(), 0.0);
    EXPECT_EQ(s->samples[0][s->samples[0].size() - 2], 10.0);
}

// The sink's storage is reserved first so that its own appends are not counted. Seven passes of 3
// modes x 5 renders x 512 samples give 53760 per channel, well under the 2^18 reserved. Six passes
// warm up; in the seventh, 12 renders are counted, 4 per mode, each taken after the rebuild
// render.
TEST_F(Resampler, RoundTripsWithoutSystemAllocationOnceTheStagesStand) {
    roundTrip(2);
    sink->samples.resize(2);
    for (auto& c : sink->samples)
        c.reserve(1 << 18);
    sink->subBlocks.reserve(1 << 14);
    const std::vector<double> block(512, 0.125);
    long allocations = 0;
    auto pass = [&](bool count) {
        for (double mode : {2.0, 3.0, 4.0}) {
            setMode(mode);
            render(block); // the stage rebuild, not counted
            for (int k = 0; k < 4; ++k) {
                kortest::AllocationCounter counter;
                render(block);
                if (count)
                    allocations += counter.count();
            }
        }
    };
    for (int i = 0; i < 6; ++i)
        pass(false);
    pass(true);
    EXPECT_EQ(allocations, 0);
}

} // namespace
