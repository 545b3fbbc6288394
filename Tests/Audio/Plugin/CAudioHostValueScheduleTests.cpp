// The schedule of host values timed inside render calls: values keep their frame
// up to the bound; beyond it each parameter keeps one more and then its last
// value wins; the room is never exceeded; frame order is stable; values beyond a
// call carry over with lowered frames.
#include "Audio/Plugin/CAudioHostValueSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace kor;

namespace {

constexpr int32_t kMax = CAudioHostValueSchedule::kMaxValues;

std::string describe(const CAudioHostValueSchedule& s) {
    std::string out;
    for (int32_t i = 0; i < s.getCount(); ++i)
        out += std::to_string(s[i].index) + "@" + std::to_string(s[i].frame) + "=" + std::to_string(s[i].value).substr(0, 4) +
               " ";
    return out;
}

TEST(CAudioHostValueSchedule, ValuesKeepTheirFramesAndTheSameFrameKeepsTheLastValue) {
    CAudioHostValueSchedule s;
    s.init(4);
    s.add(1, 10, 0.1);
    s.add(2, 10, 0.2);
    s.add(1, 20, 0.3);
    s.add(1, 20, 0.4); // same frame as parameter 1's last value: replaces it
    s.add(2, 5, 0.5);  // earlier frame than parameter 2's last: a value of its own
    s.add(3, -7, 0.6); // before the call: its first frame
    s.add(4, 1, 0.7);  // no such parameter
    s.add(-1, 1, 0.7);
    s.add(0, 2000000000, 0.8);
    EXPECT_EQ(describe(s), "1@10=0.10 2@10=0.20 1@20=0.40 2@5=0.50 3@0=0.60 0@1073741824=0.80 ");
    s.sortByFrame();
    EXPECT_EQ(describe(s), "3@0=0.60 2@5=0.50 1@10=0.10 2@10=0.20 1@20=0.40 0@1073741824=0.80 ");
    // Parameter 2's last value is now the one at frame 10: a new one there replaces it.
    s.add(2, 10, 0.9);
    EXPECT_EQ(describe(s), "3@0=0.60 2@5=0.50 1@10=0.10 2@10=0.90 1@20=0.40 0@1073741824=0.80 ");
}

TEST(CAudioHostValueSchedule, BeyondTheBoundEachParameterKeepsOneMoreThenItsLatestValueWins) {
    CAudioHostValueSchedule s;
    s.init(3);
    EXPECT_EQ(s.getCapacity(), kMax + 3);
    for (int32_t f = 1; f <= kMax; ++f)
        s.add(0, f, 0.001 * f);
    ASSERT_EQ(s.getCount(), kMax);
    // Full: parameter 0 has values, so a later one replaces its last value (at
    // that value's frame); parameter 1 has none and keeps one, at its own frame.
    s.add(0, kMax + 5, 0.25);
    s.add(1, kMax + 6, 0.5);
    s.add(1, kMax + 7, 0.75);
    ASSERT_EQ(s.getCount(), kMax + 1);
    EXPECT_EQ(s[kMax - 1].index, 0);
    EXPECT_EQ(s[kMax - 1].frame, kMax);
    EXPECT_EQ(s[kMax - 1].value, 0.25);
    EXPECT_EQ(s[kMax].index, 1);
    EXPECT_EQ(s[kMax].frame, kMax + 6);
    EXPECT_EQ(s[kMax].value, 0.75);
    // Taking over another schedule follows the same rules, in its order.
    CAudioHostValueSchedule other;
    other.init(3);
    other.add(2, 3, 0.1);
    other.add(2, 4, 0.2);
    other.add(0, 9, 0.3);    // before parameter 0's latest (frame kMax): dropped
    other.add(1, kMax + 6, 0.8); // before parameter 1's latest (now timed at kMax + 7): dropped
    other.add(1, kMax + 7, 0.9); // with parameter 1's latest: replaces it
    s.takeFrom(other);
    EXPECT_EQ(other.getCount(), 0);
    ASSERT_EQ(s.getCount(), kMax + 2);
    EXPECT_EQ(s[kMax + 1].index, 2);
    EXPECT_EQ(s[kMax + 1].frame, 3);
    EXPECT_EQ(s[kMax + 1].value, 0.2);
    EXPECT_EQ(s[kMax - 1].value, 0.25);
    EXPECT_EQ(s[kMax].value, 0.9);
}

TEST(CAudioHostValueSchedule, AFloodOfValuesNeverExceedsTheRoomAndEachParameterEndsAtItsLatestValue) {
    // Random parameters, frames (mostly in order) and counts, with calls
    // carrying values over: the count stays within the room, and in frame order
    // every parameter's last value is the one it would end at with unbounded
    // room (its latest frame; of values there, the one handed in last).
    std::mt19937 random(7);
    const int32_t parameters = 24;
    CAudioHostValueSchedule pending;
    CAudioHostValueSchedule due;
    pending.init(parameters);
    due.init(parameters);
    for (int call = 0; call < 20; ++call) {
        // Per parameter: the latest frame handed and the value handed last at it.
        std::vector<int32_t> latestFrame(parameters, -1);
        std::vector<double> latestValue(parameters, -1.0);
        const int values = static_cast<int>(random() % 4000);
        int32_t frame = 1;
        for (int v = 0; v < values; ++v) {
            const int32_t index = static_cast<int32_t>(random() % parameters);
            const double value = static_cast<double>(random() % 1000) / 1000.0;
            // Mostly in frame order, now and then a little back.
            frame += static_cast<int32_t>(random() % 3);
            const int32_t at = random() % 8 == 0 && frame > 5 ? frame - 5 : frame;
            pending.add(index, at, value);
            if (at >= latestFrame[static_cast<size_t>(index)]) {
                latestFrame[static_cast<size_t>(index)] = at;
                latestValue[static_cast<size_t>(index)] = value;
            }
            ASSERT_LE(pending.getCount(), pending.getCapacity());
        }
        // In frame order (stable), each parameter's last value is the latest one.
        pending.sortByFrame();
        const CAudioHostValueSchedule& sorted = pending;
        for (int32_t p = 0; p < parameters; ++p) {
            if (latestFrame[static_cast<size_t>(p)] < 0)
                continue;
            int32_t lastEntry = -1;
            for (int32_t i = 0; i < sorted.getCount(); ++i)
                if (sorted[i].index == p)
                    lastEntry = i;
            ASSERT_GE(lastEntry, 0) << "call " << call << " parameter " << p;
            // Beyond the room the latest value stands at an earlier value's frame.
            EXPECT_LE(sorted[lastEntry].frame, latestFrame[static_cast<size_t>(p)]) << "call " << call << " parameter " << p;
            EXPECT_EQ(sorted[lastEntry].value, latestValue[static_cast<size_t>(p)]) << "call " << call << " parameter " << p;
        }
        // Joined with the values carried over from the last call.
        due.takeFrom(pending);
        ASSERT_LE(due.getCount(), due.getCapacity());
        due.sortByFrame();
        for (int32_t i = 1; i < due.getCount(); ++i)
            ASSERT_LE(due[i - 1].frame, due[i].frame);
        // A call of 512 frames applies what falls inside it; the rest carries over.
        int32_t applied = 0;
        while (applied < due.getCount() && due[applied].frame < 512)
            ++applied;
        const int32_t left = due.getCount() - applied;
        due.carryOver(applied, 512);
        ASSERT_EQ(due.getCount(), left);
        if (left > 0)
            EXPECT_GE(due[0].frame, 0);
    }
}

TEST(CAudioHostValueSchedule, CarryOverLowersTheFramesOfTheValuesLeftAndAWalkSeesEachParameterOnce) {
    CAudioHostValueSchedule s;
    s.init(2);
    s.add(0, 100, 0.1);
    s.add(1, 600, 0.2);
    s.add(0, 700, 0.3);
    s.sortByFrame();
    s.carryOver(1, 512);
    EXPECT_EQ(describe(s), "1@88=0.20 0@188=0.30 ");
    // The carried value is parameter 0's last: one at its frame replaces it.
    s.add(0, 188, 0.4);
    EXPECT_EQ(describe(s), "1@88=0.20 0@188=0.40 ");
    s.beginWalk();
    EXPECT_TRUE(s.markOnce(1));
    EXPECT_FALSE(s.markOnce(1));
    EXPECT_TRUE(s.markOnce(0));
    EXPECT_FALSE(s.markOnce(2));
    s.beginWalk();
    EXPECT_TRUE(s.markOnce(1));
    s.clear();
    EXPECT_EQ(s.getCount(), 0);
    s.add(0, 188, 0.5);
    EXPECT_EQ(describe(s), "0@188=0.50 ");
}

} // namespace
