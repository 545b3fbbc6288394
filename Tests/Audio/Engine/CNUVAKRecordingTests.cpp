// Channels side by side in the kernel engine: kernels registered with their
// two-channel forms, schedules held back while a recording is open, and two
// recordings run in step (through the two-channel form where both submitted the
// same kernel over as many samples) or one after the other where they meet.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Engine/CNUVAKWorkerThread.h"
#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Audio/Kernels/NUVAKBiquad.h"
#include "Audio/Kernels/NUVAKHalfBand.h"
#include "Audio/Kernels/NUVAKLanes.h"
#include "Audio/Kernels/NUVAKSaturator.h"
#include "Support/KernelSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// out = in * param, one channel; the two-channel form does the same for both
// and counts its calls.
int pairCalls = 0;
void scale(const CNUVAKSchedule& s) {
    for (int i = 0; i < s.sampleCount; ++i)
        s.data[0][i] = s.data[1][i] * s.param;
}
void scalePair(const CNUVAKSchedule& a, const CNUVAKSchedule& b) {
    ++pairCalls;
    scale(a);
    scale(b);
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        pairCalls = 0;
        kernel = ctx->registerFunction("test.scale", &scale, 2, 1, 0, 0);
        ASSERT_GE(kernel, 0);
        ctx->setPairFunction(kernel, &scalePair);
    }
    int32_t block(std::initializer_list<double> values) {
        const int32_t ref = ctx->acquireBlock(8 * 8);
        int i = 0;
        for (double v : values)
            ctx->blockData(ref)[i++] = v;
        for (; i < 8; ++i)
            ctx->blockData(ref)[i] = -1.0;
        return ref;
    }
    void submit(int32_t index, int count, double param, std::initializer_list<int32_t> refs) {
        CNUVAKSchedule* s = ctx->allocSchedule();
        ASSERT_NE(s, nullptr);
        s->entry = ctx->entry(index);
        s->sampleCount = count;
        s->param = param;
        int i = 0;
        for (int32_t r : refs)
            ctx->bindArg(*s, i++, r);
        ctx->executeSchedule(*s);
    }
    // Schedules on the free list.
    int freeSchedules() {
        std::vector<CNUVAKSchedule*> taken;
        while (CNUVAKSchedule* s = ctx->allocSchedule())
            taken.push_back(s);
        // Back in reverse, so that the list keeps its order.
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
            (*it)->entry = nullptr;
            ctx->executeSchedule(**it);
        }
        return static_cast<int>(taken.size());
    }
    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    int32_t kernel = -1;
    CNUVAKContext::CRecording a, b;
};

TEST(RecordingCatalogue, KernelsComeWithTheirTwoChannelForms) {
    CNUVAKContext ctx;
    EXPECT_EQ(ctx.entry(ctx.findFunction("kor.nuvak.fltbiqlp"))->pairFunc, &NUVAKPair_fltbiqlp);
    EXPECT_EQ(ctx.entry(ctx.findFunction("kor.nuvak.fltbiqhpg"))->pairFunc, &NUVAKPair_fltbiqhpg);
    EXPECT_EQ(ctx.entry(ctx.findFunction("kor.nuvak.flthbf8g"))->pairFunc, &NUVAKPair_flthbf8g);
    EXPECT_EQ(ctx.entry(ctx.findFunction("kor.nuvak.copy"))->pairFunc, nullptr);
    EXPECT_EQ(ctx.entry(ctx.findFunction("kor.nuvak.fltheq"))->pairFunc, nullptr);
    // A module's own kernel finds its form when the module registers it.
    const int32_t sat = ctx.registerFunction("kor.nuvak.satdth", &NUVAK_satdth, 3, 3, 0, 15);
    EXPECT_EQ(ctx.entry(sat)->pairFunc, &NUVAKPair_satdth);
}

TEST_F(Recording, HeldSchedulesRunInStepThroughTheTwoChannelForm) {
    const int32_t inA = block({1, 2, 3}), inB = block({10, 20, 30});
    const int32_t midA = block({}), outA = block({}), midB = block({}), outB = block({});
    const int before = freeSchedules();
    ASSERT_TRUE(ctx->startRecording(a));
    submit(kernel, 3, 2.0, {midA, inA});
    submit(kernel, 3, 3.0, {outA, midA});
    ASSERT_TRUE(ctx->startRecording(b));
    submit(kernel, 3, 5.0, {midB, inB});
    submit(kernel, 3, 7.0, {outB, midB});
    ctx->stopRecording();
    // Nothing ran yet; the schedules hold their blocks.
    EXPECT_EQ(ctx->blockData(outA)[0], -1.0);
    EXPECT_EQ(ctx->block(midA).useCount, 3);
    EXPECT_EQ(freeSchedules(), before - 4);
    ctx->runRecordings(a, b);
    EXPECT_EQ(pairCalls, 2);
    EXPECT_EQ(ctx->blockData(outA)[2], 18.0);
    EXPECT_EQ(ctx->blockData(outB)[2], 1050.0);
    EXPECT_EQ(ctx->blockData(outB)[3], -1.0);
    for (int32_t ref : {inA, inB, midA, outA, midB, outB})
        EXPECT_EQ(ctx->block(ref).useCount, 1);
    EXPECT_EQ(freeSchedules(), before);
    EXPECT_EQ(a.head, nullptr);
    EXPECT_EQ(b.head, nullptr);
}

// Two biquad sections in series on both channels (the second reading the
// first's output, each with its own record) run through their cascade form and
// give the bits of the kernels run one after the other as submitted. Where the
// second section reads another block, or both sections share one record, the
// cascade form does not fit: the calls run as submitted, with the same bits.
TEST_F(Recording, SectionsInSeriesGiveTheBitsOfTheKernelsInSeries) {
    const int32_t lp = ctx->findFunction("kor.nuvak.fltbiqlp"), lpg = ctx->findFunction("kor.nuvak.fltbiqlpg");
    ASSERT_GE(lp, 0);
    ASSERT_GE(lpg, 0);
    ASSERT_NE(nuvakCascadePairForm(NUVAK_fltbiqlp, NUVAK_fltbiqlpg), nullptr);
    constexpr int n = 64;
    enum Case { Chained, OtherInput, SharedRecord };
    for (int kase : {Chained, OtherInput, SharedRecord}) {
        // Per channel: input, the first section's output, the second's, two records.
        std::vector<double> want[2][5];
        int32_t refs[2][5];
        for (int c = 0; c < 2; ++c) {
            want[c][0] = std::vector<double>(n);
            for (int i = 0; i < n; ++i)
                want[c][0][i] = std::sin(0.3 * i + c) + 0.25 * c;
            want[c][1] = want[c][2] = std::vector<double>(n, -1.0);
            const CNUVAK_fltbiq record[2] = {{0.0, 0.0, 1.6, -0.7, 0.1 * c, -0.2}, {0.0, 0.0, 1.2, -0.52, 0.3, 0.05 * c}};
            for (int k = 0; k < 2; ++k) {
                const double* fields = reinterpret_cast<const double*>(&record[k]);
                want[c][3 + k].assign(fields, fields + sizeof(CNUVAK_fltbiq) / sizeof(double));
            }
            for (int k = 0; k < 5; ++k) {
                refs[c][k] = ctx->acquireBlock(n * 8);
                std::copy(want[c][k].begin(), want[c][k].end(), ctx->blockData(refs[c][k]));
            }
        }
        const int secondInput = kase == OtherInput ? 0 : 1;
        const int secondRecord = kase == SharedRecord ? 3 : 4;
        for (int c = 0; c < 2; ++c) {
            NUVAK_fltbiqlp(kortest::schedule(n, 1.0, {want[c][1].data(), want[c][3].data(), want[c][0].data()}));
            NUVAK_fltbiqlpg(kortest::schedule(n, 0.5, {want[c][2].data(), want[c][secondRecord].data(),
                                                       want[c][secondInput].data()}));
        }
        for (int c = 0; c < 2; ++c) {
            ASSERT_TRUE(ctx->startRecording(c == 0 ? a : b));
            submit(lp, n, 1.0, {refs[c][1], refs[c][3], refs[c][0]});
            submit(lpg, n, 0.5, {refs[c][2], refs[c][secondRecord], refs[c][secondInput]});
        }
        ctx->stopRecording();
        ctx->runRecordings(a, b);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 5; ++k) {
                const double* got = ctx->blockData(refs[c][k]);
                EXPECT_TRUE(kortest::sameBlocks(std::vector<double>(got, got + want[c][k].size()), want[c][k],
                                                want[c][k].size()))
                    << "case " << kase << ", channel " << c << ", block " << k;
                ctx->releaseBlock(refs[c][k]);
            }
    }
}

// Chains of sections that a caller builds and holds run in step as recordings
// do (here through the cascade form of two biquad sections) and give the bits
// of the kernels run one after the other; they take no hold and no schedule of
// the pool, and raise a block's notify flag.
TEST_F(Recording, HeldChainsGiveTheBitsOfTheKernelsInSeriesWithoutHolds) {
    const int32_t lp = ctx->findFunction("kor.nuvak.fltbiqlp"), lpg = ctx->findFunction("kor.nuvak.fltbiqlpg");
    ASSERT_GE(lp, 0);
    ASSERT_GE(lpg, 0);
    ASSERT_NE(nuvakCascadePairForm(NUVAK_fltbiqlp, NUVAK_fltbiqlpg), nullptr);
    constexpr int n = 48;
    // Per channel: input, the first section's output, the second's, two records.
    std::vector<double> want[2][5];
    int32_t refs[2][5];
    for (int c = 0; c < 2; ++c) {
        want[c][0] = std::vector<double>(n);
        for (int i = 0; i < n; ++i)
            want[c][0][i] = std::cos(0.2 * i + c) - 0.5 * c;
        want[c][1] = want[c][2] = std::vector<double>(n, -1.0);
        const CNUVAK_fltbiq record[2] = {{0.1, 0.0, 1.6, -0.7, 0.1 * c, -0.2}, {0.0, -0.2, 1.2, -0.52, 0.3, 0.05 * c}};
        for (int k = 0; k < 2; ++k) {
            const double* fields = reinterpret_cast<const double*>(&record[k]);
            want[c][3 + k].assign(fields, fields + sizeof(CNUVAK_fltbiq) / sizeof(double));
        }
        for (int k = 0; k < 5; ++k) {
            refs[c][k] = ctx->acquireBlock(n * 8);
            std::copy(want[c][k].begin(), want[c][k].end(), ctx->blockData(refs[c][k]));
        }
    }
    const double gains[2] = {0.5, 2.0};
    for (int c = 0; c < 2; ++c) {
        NUVAK_fltbiqlp(kortest::schedule(n, 1.0, {want[c][1].data(), want[c][3].data(), want[c][0].data()}));
        NUVAK_fltbiqlpg(kortest::schedule(n, gains[c], {want[c][2].data(), want[c][4].data(), want[c][1].data()}));
    }
    int32_t released = 0;
    ctx->block(refs[1][0]).notifyFlag[0] = &released;
    ctx->block(refs[1][0]).state |= kNUVAKBlockNotifyOnRelease;
    const int before = freeSchedules();
    CNUVAKSchedule chains[2][2] = {};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k) {
            CNUVAKSchedule& s = chains[c][k];
            s.entry = ctx->entry(k == 0 ? lp : lpg);
            s.sampleCount = n;
            s.param = k == 0 ? 1.0 : gains[c];
            const int32_t args[3] = {refs[c][1 + k], refs[c][3 + k], refs[c][k]};
            for (int i = 0; i < 3; ++i) {
                s.blockRef[i] = args[i];
                s.data[i] = ctx->blockData(args[i]);
            }
            s.next = k == 0 ? &chains[c][1] : nullptr;
        }
    ctx->runChainsHeld(&chains[0][0], &chains[1][0]);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 5; ++k) {
            const double* got = ctx->blockData(refs[c][k]);
            EXPECT_TRUE(kortest::sameBlocks(std::vector<double>(got, got + want[c][k].size()), want[c][k],
                                            want[c][k].size()))
                << "channel " << c << ", block " << k;
            EXPECT_EQ(ctx->block(refs[c][k]).useCount, 1);
        }
    EXPECT_EQ(freeSchedules(), before);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(ctx->block(refs[1][0]).state & kNUVAKBlockNotifyOnRelease, 0);
}

TEST_F(Recording, RecordingsThatMeetRunOneAfterTheOther) {
    // b reads the block a writes: b must see a's result, as submitted in order.
    const int32_t in = block({1, 2}), shared = block({}), out = block({});
    ASSERT_TRUE(ctx->startRecording(a));
    submit(kernel, 2, 4.0, {shared, in});
    ASSERT_TRUE(ctx->startRecording(b));
    submit(kernel, 2, 0.5, {out, shared});
    ctx->stopRecording();
    ctx->runRecordings(a, b);
    EXPECT_EQ(pairCalls, 0);
    EXPECT_EQ(ctx->blockData(out)[1], 4.0);
    // b writes a block a reads: a runs first and reads it unchanged.
    const int32_t source = block({3}), result = block({});
    ASSERT_TRUE(ctx->startRecording(a));
    submit(kernel, 1, 2.0, {result, source});
    ASSERT_TRUE(ctx->startRecording(b));
    submit(kernel, 1, 10.0, {source, in});
    ctx->stopRecording();
    ctx->runRecordings(a, b);
    EXPECT_EQ(pairCalls, 0);
    EXPECT_EQ(ctx->blockData(result)[0], 6.0);
    EXPECT_EQ(ctx->blockData(source)[0], 10.0);
}

TEST_F(Recording, OtherKernelsOtherLengthsAndLeftoversRunAlone) {
    const int32_t inA = block({1, 2, 3}), inB = block({4, 5, 6});
    const int32_t x = block({}), y = block({}), z = block({}), w = block({});
    const int32_t copy = ctx->builtinIndex[0];
    ASSERT_TRUE(ctx->startRecording(a));
    submit(kernel, 3, 2.0, {x, inA}); // against a copy: another kernel
    submit(kernel, 3, 2.0, {y, inA}); // against three samples of two: another length
    submit(kernel, 3, 3.0, {z, inA}); // nothing to pair with
    ASSERT_TRUE(ctx->startRecording(b));
    submit(copy, 3, 0.0, {w, inB});
    submit(kernel, 2, 2.0, {inB, inB});
    ctx->stopRecording();
    ctx->runRecordings(a, b);
    EXPECT_EQ(pairCalls, 0);
    EXPECT_EQ(ctx->blockData(x)[2], 6.0);
    EXPECT_EQ(ctx->blockData(y)[2], 6.0);
    EXPECT_EQ(ctx->blockData(z)[2], 9.0);
    EXPECT_EQ(ctx->blockData(w)[2], 6.0);
    EXPECT_EQ(ctx->blockData(inB)[1], 10.0);
    EXPECT_EQ(ctx->blockData(inB)[2], 6.0);
}

TEST_F(Recording, AnEmptyRecordingLetsTheOtherRunAlone) {
    const int32_t in = block({2}), out = block({});
    ASSERT_TRUE(ctx->startRecording(a));
    ASSERT_TRUE(ctx->startRecording(b));
    submit(kernel, 1, 2.0, {out, in});
    ctx->stopRecording();
    ctx->runRecordings(a, b);
    EXPECT_EQ(ctx->blockData(out)[0], 4.0);
    EXPECT_EQ(ctx->block(in).useCount, 1);
}

TEST_F(Recording, NothingIsHeldBackWhileWorkersRun) {
    CNUVAKWorkerThread worker;
    ASSERT_EQ(worker.start(), 0u);
    ASSERT_TRUE(ctx->attachWorker(&worker));
    EXPECT_FALSE(ctx->startRecording(a));
    const int32_t in = block({2}), out = block({});
    submit(kernel, 1, 2.0, {out, in});
    ctx->waitForCompletion();
    EXPECT_EQ(ctx->blockData(out)[0], 4.0);
    ctx->detachWorkers();
    worker.stop();
}

} // namespace
