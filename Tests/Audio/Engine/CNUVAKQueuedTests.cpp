// The kernel engine's queued mode with workers: order by blocks, readers in
// parallel, the same results as inline execution; and the real-DFT cache.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Engine/CNUVAKWorkerThread.h"
#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Audio/Kernels/NUVAKConvolution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// Test kernels that report what they saw and can be held at a gate.
std::atomic<int> gateOpen{0};
std::atomic<int> arrived{0};
std::atomic<int> rendezvousMet{0};
std::atomic<int> order{0};

// Spins with yield until value reaches at least wanted and returns true, or returns false after
// ten seconds. A lost wake-up therefore fails the test instead of hanging it. The kernels ignore
// the result of their gate wait.
bool waitUntil(const std::atomic<int>& value, int wanted) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (value.load() < wanted) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Writes param into its one block after the gate opens and records its turn.
void gatedWriter(const CNUVAKSchedule& s) {
    // The thread running this schedule is held here until the test sets gateOpen. Meanwhile the
    // test can inspect x's wait queue and state.
    waitUntil(gateOpen, 1);
    // Slot 1 gets a turn number from the shared counter: 1 for the first kernel to finish, 2 for
    // the next. Tests compare these numbers to check execution order.
    s.data[0][0] = s.param;
    s.data[0][1] = ++order;
}

// Copies the first value of its input and records its turn.
void reader(const CNUVAKSchedule& s) {
    s.data[0][0] = s.data[1][0];
    s.data[0][1] = ++order;
}

// Arrives, waits until both readers have arrived (so both run at once), then
// waits for the gate.
void meetingReader(const CNUVAKSchedule& s) {
    // Each reader counts itself in and then waits for a second arrival. rendezvousMet reaches 2
    // only if both readers were inside their kernels at the same moment.
    ++arrived;
    if (waitUntil(arrived, 2))
        ++rendezvousMet;
    waitUntil(gateOpen, 1);
    s.data[0][0] = s.data[1][0];
}

class Queued : public ::testing::Test {
protected:
    // The atomics live at file scope, so they would carry over from the previous test without this
    // reset.
    void SetUp() override {
        gateOpen = 0;
        arrived = 0;
        rendezvousMet = 0;
        order = 0;
    }
    // The gate is opened first so that any kernel still spinning on it finishes. Workers are then
    // detached from the context before their threads are stopped.
    void TearDown() override {
        gateOpen = 1;
        ctx->detachWorkers();
        for (auto& w : workers)
            w->stop();
    }
    // The ASSERTs inside this void helper only return from the helper. The final count check
    // confirms that every worker was accepted.
    void attach(int count) {
        for (int i = 0; i < count; ++i) {
            workers.push_back(std::make_unique<CNUVAKWorkerThread>());
            ASSERT_EQ(workers.back()->start(), 0u);
            ASSERT_TRUE(ctx->attachWorker(workers.back().get()));
        }
        ASSERT_EQ(ctx->getWorkerCount(), count);
    }
    // refs are bound in order as arguments 0, 1 and so on. The test kernels write data[0] and read
    // data[1], so the first ref is the written block. count defaults to 2 because the kernels
    // touch only samples 0 and 1.
    void submit(int32_t kernel, double param, std::initializer_list<int32_t> refs, int count = 2) {
        CNUVAKSchedule* s = ctx->allocSchedule();
        ASSERT_NE(s, nullptr);
        s->entry = ctx->entry(kernel);
        s->sampleCount = count;
        s->param = param;
        int i = 0;
        for (int32_t r : refs)
            ctx->bindArg(*s, i++, r);
        ctx->executeSchedule(*s);
    }
    std::unique_ptr<CNUVAKContext> ctx = std::make_unique<CNUVAKContext>();
    std::vector<std::unique_ptr<CNUVAKWorkerThread>> workers;
};

// With no worker attached there is nothing to wait for. Every wait node stays free, and the loop
// checks kMaxWorkers + 1 load slots, all at zero.
TEST_F(Queued, WithoutWorkersWaitingReturnsAtOnceAndChangesNothing) {
    ctx->waitForCompletion();
    EXPECT_EQ(ctx->getWorkerCount(), 0);
    EXPECT_EQ(ctx->getFreeWaitNodeCount(), CNUVAKContext::kWaitNodeCount);
    EXPECT_FALSE(ctx->isMainParticipating());
    for (int slot = 0; slot <= CNUVAKContext::kMaxWorkers; ++slot)
        EXPECT_EQ(ctx->getLoad(slot), 0);
}

TEST_F(Queued, AReaderWaitsForTheWriterOfItsBlock) {
    const int32_t writer = ctx->registerFunction("test.gatedwriter", gatedWriter, 1, 1, 0, 1);
    const int32_t read = ctx->registerFunction("test.reader", reader, 2, 1, 0, 1);
    attach(1);
    const int32_t x = ctx->acquireBlock(16);
    const int32_t y = ctx->acquireBlock(16);
    ctx->blockData(x)[0] = -1.0;
    ctx->blockData(y)[0] = 0.0;
    // The writer is submitted first and sits at the gate. The reader, which writes y and reads x,
    // must then park on x instead of running.
    submit(writer, 42.0, {x});
    submit(read, 0.0, {y, x});
    // The reader is parked in x's wait queue; x is marked as written.
    EXPECT_NE(ctx->block(x).waitHead, nullptr);
    // The parked node has writes of 0, marking a read request. AWriterWaitsForEarlierReaders shows
    // 1 for a parked writer.
    EXPECT_EQ(ctx->block(x).waitHead->writes, 0);
    // order is still 0: the writer has not passed the gate, and the queued reader has not started.
    EXPECT_EQ(order.load(), 0);
    EXPECT_LT(ctx->getFreeWaitNodeCount(), CNUVAKContext::kWaitNodeCount);
    // Opening the gate lets the writer finish, and finishing must wake the reader parked on x.
    gateOpen = 1;
    ctx->waitForCompletion();
    EXPECT_EQ(ctx->blockData(y)[0], 42.0) << "the reader saw the writer's value";
    // The writer took turn 1 and the reader turn 2, each stored in slot 1 of the block it writes.
    EXPECT_EQ(ctx->blockData(x)[1], 1.0);
    EXPECT_EQ(ctx->blockData(y)[1], 2.0);
    EXPECT_EQ(ctx->block(x).waitHead, nullptr);
    // state returns to 0 once no schedule reads or writes x.
    EXPECT_EQ(ctx->block(x).state, 0);
    EXPECT_EQ(ctx->getFreeWaitNodeCount(), CNUVAKContext::kWaitNodeCount);
    // The remaining 1 is the test's own hold from acquireBlock, which releaseBlock drops below.
    EXPECT_EQ(ctx->block(x).useCount, 1) << "the schedules' holds are returned";
    EXPECT_EQ(ctx->block(y).useCount, 1);
    ctx->releaseBlock(x);
    ctx->releaseBlock(y);
}

// The first reader's cost loads worker 0 so that the second goes to worker 1.
int32_t registerHeavyReader(CNUVAKContext& c) {
    return c.registerFunction("test.meetingreader.heavy", meetingReader, 2, 1, 1000000, 1);
}

TEST_F(Queued, TwoReadersOfOneBlockRunTogether) {
    const int32_t heavy = registerHeavyReader(*ctx);
    const int32_t meet = ctx->registerFunction("test.meetingreader", meetingReader, 2, 1, 0, 1);
    attach(2);
    const int32_t x = ctx->acquireBlock(16);
    const int32_t a = ctx->acquireBlock(16);
    const int32_t b = ctx->acquireBlock(16);
    ctx->blockData(x)[0] = 7.0;
    submit(heavy, 0.0, {a, x});
    submit(meet, 0.0, {b, x});
    // Both are running: each added one reader to x.
    EXPECT_TRUE(waitUntil(rendezvousMet, 2)) << "the two readers did not run at the same time";
    // Two readers at once show in state as 2 * 256 added to kNUVAKBlockReadByQueued, so each
    // reader adds 256.
    EXPECT_EQ(ctx->block(x).state, kNUVAKBlockReadByQueued + 2 * 256);
    // Readers do not conflict with each other, so nothing is parked on x.
    EXPECT_EQ(ctx->block(x).waitHead, nullptr);
    gateOpen = 1;
    ctx->waitForCompletion();
    EXPECT_EQ(ctx->block(x).state, 0);
    EXPECT_EQ(ctx->blockData(a)[0], 7.0);
    EXPECT_EQ(ctx->blockData(b)[0], 7.0);
    for (int32_t r : {x, a, b})
        ctx->releaseBlock(r);
}

// A writer submitted after two running readers of x must park until both finish.
TEST_F(Queued, AWriterWaitsForEarlierReaders) {
    const int32_t heavy = registerHeavyReader(*ctx);
    const int32_t meet = ctx->registerFunction("test.meetingreader", meetingReader, 2, 1, 0, 1);
    const int32_t writer = ctx->registerFunction("test.gatedwriter", gatedWriter, 1, 1, 0, 1);
    attach(2);
    const int32_t x = ctx->acquireBlock(16);
    const int32_t a = ctx->acquireBlock(16);
    const int32_t b = ctx->acquireBlock(16);
    ctx->blockData(x)[0] = 3.0;
    submit(heavy, 0.0, {a, x});
    submit(meet, 0.0, {b, x});
    submit(writer, 9.0, {x});
    // The rendezvous proves both readers are running, so the writer is parked behind active
    // readers, not merely behind queued ones.
    EXPECT_TRUE(waitUntil(rendezvousMet, 2));
    // ASSERT because the next line dereferences waitHead.
    ASSERT_NE(ctx->block(x).waitHead, nullptr);
    EXPECT_EQ(ctx->block(x).waitHead->writes, 1);
    gateOpen = 1;
    ctx->waitForCompletion();
    // The readers copy x[0] only after the gate opens. Had the writer gone first, they would have
    // read 9.0.
    EXPECT_EQ(ctx->blockData(a)[0], 3.0) << "the readers ran before the writer";
    EXPECT_EQ(ctx->blockData(b)[0], 3.0);
    EXPECT_EQ(ctx->blockData(x)[0], 9.0);
    for (int32_t r : {x, a, b})
        ctx->releaseBlock(r);
}

// A random program of kernel calls over a few blocks, run inline on one context
// and queued on another: the results are bitwise equal.
std::vector<std::vector<double>> runProgram(CNUVAKContext& c, int workerCount) {
    // With workerCount 0 no worker is attached, which gives the inline reference run.
    std::vector<std::unique_ptr<CNUVAKWorkerThread>> threads;
    for (int i = 0; i < workerCount; ++i) {
        threads.push_back(std::make_unique<CNUVAKWorkerThread>());
        EXPECT_EQ(threads.back()->start(), 0u);
        EXPECT_TRUE(c.attachWorker(threads.back().get()));
    }
    constexpr int kBlocks = 6, kSamples = 256;
    int32_t refs[kBlocks];
    for (int b = 0; b < kBlocks; ++b) {
        refs[b] = c.acquireBlock(kSamples * 8);
        for (int i = 0; i < kSamples; ++i)
            c.blockData(refs[b])[i] = std::sin(0.1 * (b + 1) * (i + 1));
    }
    // The fixed seed makes every call draw the same program, so the inline and queued runs differ
    // only in how they execute.
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> pickBlock(0, kBlocks - 1), pickOp(0, 4);
    std::uniform_real_distribution<double> pickParam(0.5, 1.5);
    const int32_t ops[5] = {c.builtinIndex[0] /*copy*/, c.builtinIndex[3] /*add2*/, c.builtinIndex[23] /*mul2*/,
                            c.builtinIndex[21] /*mulc*/, c.builtinIndex[4] /*add2i*/};
    for (int step = 0; step < 3000; ++step) {
        const int32_t kernel = ops[pickOp(rng)];
        const CNUVAKFunctionEntry* e = c.entry(kernel);
        CNUVAKSchedule* s = c.allocSchedule();
        s->entry = e;
        s->sampleCount = 64 + (step % 3) * 64;
        s->param = pickParam(rng);
        for (int i = 0; i < e->argCount; ++i)
            c.bindArg(*s, i, nuvakBlockRefAt(refs[pickBlock(rng)], (step % 4) * 16));
        c.executeSchedule(*s);
        // Draining at steps 0, 997, 1994 and 2991 mixes fully completed states into a stream that
        // is otherwise kept in flight.
        if (step % 997 == 0)
            c.waitForCompletion();
    }
    c.waitForCompletion();
    std::vector<std::vector<double>> out;
    for (int b = 0; b < kBlocks; ++b) {
        out.emplace_back(c.blockData(refs[b]), c.blockData(refs[b]) + kSamples);
        c.releaseBlock(refs[b]);
    }
    c.detachWorkers();
    return out;
}

TEST(QueuedProgram, GivesTheResultsOfInlineExecution) {
    auto inlineCtx = std::make_unique<CNUVAKContext>();
    // The inline result is computed once and compared against runs with one worker and with two.
    const auto want = runProgram(*inlineCtx, 0);
    for (int workerCount : {1, 2}) {
        auto queued = std::make_unique<CNUVAKContext>();
        const auto got = runProgram(*queued, workerCount);
        ASSERT_EQ(got.size(), want.size());
        for (size_t b = 0; b < want.size(); ++b)
            for (size_t i = 0; i < want[b].size(); ++i)
                ASSERT_EQ(std::memcmp(&got[b][i], &want[b][i], sizeof(double)), 0)
                    << "workers " << workerCount << " block " << b << " sample " << i;
        // Every wait node must be back on the free list after the run.
        EXPECT_EQ(queued->getFreeWaitNodeCount(), CNUVAKContext::kWaitNodeCount);
    }
}

// --- Real-DFT cache ---

TEST(DFTCache, RecordsAreMadeOnceWithTheirTablesAndKernels) {
    auto ctx = std::make_unique<CNUVAKContext>();
    // Orders 0, 16 and -3 give no record. Orders 1, 10 and 15 do, and size is 2^n: 2, 1024 and
    // 32768.
    EXPECT_EQ(ctx->getDFTObject(0), nullptr);
    EXPECT_EQ(ctx->getDFTObject(16), nullptr);
    EXPECT_EQ(ctx->getDFTObject(-3), nullptr);
    const int before = ctx->getFunctionCount();
    CNUVAKDFTObject* d = ctx->getDFTObject(10);
    ASSERT_NE(d, nullptr);
    // The first record registers the five real-DFT kernels. Later records reuse them.
    EXPECT_EQ(ctx->getFunctionCount(), before + 5);
    EXPECT_EQ(d->context, ctx.get());
    EXPECT_EQ(d->n, 10);
    EXPECT_EQ(d->size, 1024);
    // scale is 2 / size, which undoes the N/2 gain of a forward then inverse pass.
    EXPECT_EQ(d->scale, 2.0 / 1024);
    EXPECT_EQ(reinterpret_cast<int32_t*>(ctx->blockData(d->intTable))[0], 0);
    EXPECT_GE(ctx->block(nuvakBlockIndex(d->intTable)).capacity, 4 * 18); // ceil(sqrt(512) + 2) ints
    EXPECT_GE(ctx->block(nuvakBlockIndex(d->trigTable)).capacity, 8 * 512);
    const char* ids[5] = {"kor.nuvak.rdftf", "kor.nuvak.rdfti", "kor.nuvak.rdftm", "kor.nuvak.rdftma",
                          "kor.nuvak.rdftsqr"};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(d->kernel[k], ctx->findFunction(ids[k])) << ids[k];
    // writeMask 7 covers all three bound arguments (data, intTable, trigTable), so the kernel may
    // fill the tables on first use.
    EXPECT_EQ(ctx->entry(d->kernel[0])->writeMask, 7);
    EXPECT_EQ(ctx->entry(d->kernel[0])->costPerSample, 55);
    EXPECT_EQ(ctx->entry(d->kernel[4])->argCount, 1);
    // The same record again, nothing registered.
    EXPECT_EQ(ctx->getDFTObject(10), d);
    EXPECT_EQ(ctx->getFunctionCount(), before + 5);
    // Another size shares the kernels.
    CNUVAKDFTObject* d1 = ctx->getDFTObject(1);
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(d1->size, 2);
    EXPECT_EQ(ctx->getFunctionCount(), before + 5);
    ASSERT_NE(ctx->getDFTObject(15), nullptr);
    EXPECT_EQ(ctx->getDFTObject(15)->size, 32768);

    // The record's kernels transform through its tables: forward then inverse
    // gives N/2 times the input.
    const int32_t data = ctx->acquireBlock(1024 * 8);
    for (int i = 0; i < 1024; ++i)
        ctx->blockData(data)[i] = std::cos(0.3 * i) + 0.1 * i / 1024.0;
    const std::vector<double> input(ctx->blockData(data), ctx->blockData(data) + 1024);
    for (int k : {0, 1}) {
        CNUVAKSchedule* s = ctx->allocSchedule();
        s->entry = ctx->entry(d->kernel[k]);
        s->sampleCount = d->size;
        ctx->bindArg(*s, 0, data);
        ctx->bindArg(*s, 1, d->intTable);
        ctx->bindArg(*s, 2, d->trigTable);
        ctx->executeSchedule(*s);
    }
    EXPECT_NE(reinterpret_cast<int32_t*>(ctx->blockData(d->intTable))[0], 0) << "tables built on first use";
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(ctx->blockData(data)[i] * d->scale, input[i], 1e-12) << i;
    ctx->releaseBlock(data);
}

} // namespace
