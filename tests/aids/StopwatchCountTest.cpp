/*
 * Checks the counting and display rules of StopwatchCount with tables of values. One table runs
 * the three ticks from a given state to an expected one, another covers the text and the rounding
 * to whole seconds. The helper at() sets the counters directly, so no run of ticks is needed to
 * reach a state. Hundredths may hold 100 as well as 0 to 99, and several rows pin what follows
 * from that.
 */
#include "aids/core/StopwatchCount.h"

#include <gtest/gtest.h>

namespace {

using kelvora::aids::StopwatchCount;
using kelvora::aids::TwoDigit;

StopwatchCount at(int m, int s, int h) {
    StopwatchCount c;
    c.Minutes = static_cast<std::int16_t>(m);
    c.Seconds = static_cast<std::int16_t>(s);
    c.Hundredths = static_cast<std::int16_t>(h);
    return c;
}

TEST(StopwatchCount, TwoDigitPadsOnlySingleDigits) {
    EXPECT_EQ(TwoDigit(0), "00");
    EXPECT_EQ(TwoDigit(7), "07");
    EXPECT_EQ(TwoDigit(42), "42");
    EXPECT_EQ(TwoDigit(100), "100");
    // The sign is dropped, so -3 pads like 3.
    EXPECT_EQ(TwoDigit(-3), "03");
}

TEST(StopwatchCount, TicksAdvanceTheCountersByTheirRules) {
    const struct {
        const char* name;
        // A pointer to member lets one table drive all three ticks. The hundredths tick wraps to 0
        // without carrying into the seconds, while the seconds tick carries and clears the
        // hundredths. The tenths tick goes to the next multiple of ten strictly above: 37 gives
        // 40, 40 gives 50, 95 gives 100, and 100 gives 10.
        void (StopwatchCount::*tick)();
        int m, s, h;             // before
        int wantM, wantS, wantH; // after
    } cases[] = {
        {"hundredths", &StopwatchCount::hundredthsTick, 0, 3, 41, 0, 3, 42},
        {"hundredths wrap", &StopwatchCount::hundredthsTick, 0, 3, 99, 0, 3, 0},
        {"hundredths from 100", &StopwatchCount::hundredthsTick, 0, 3, 100, 0, 3, 0},
        {"second", &StopwatchCount::secondsTick, 0, 3, 87, 0, 4, 0},
        {"minute", &StopwatchCount::secondsTick, 4, 59, 99, 5, 0, 0},
        {"hour wraps", &StopwatchCount::secondsTick, 59, 59, 98, 0, 0, 0},
        {"second after 100", &StopwatchCount::secondsTick, 0, 3, 100, 0, 4, 0},
        {"tenth up", &StopwatchCount::tenthsTick, 0, 3, 37, 0, 3, 40},
        {"tenth from full", &StopwatchCount::tenthsTick, 0, 3, 40, 0, 3, 50},
        {"tenth from 0", &StopwatchCount::tenthsTick, 0, 3, 0, 0, 3, 10},
        {"tenth to 100", &StopwatchCount::tenthsTick, 0, 3, 95, 0, 3, 100},
        {"tenth after 100", &StopwatchCount::tenthsTick, 0, 3, 100, 0, 3, 10},
    };
    for (const auto& c : cases) {
        StopwatchCount count = at(c.m, c.s, c.h);
        (count.*c.tick)();
        EXPECT_EQ(count.Minutes, c.wantM) << c.name;
        EXPECT_EQ(count.Seconds, c.wantS) << c.name;
        EXPECT_EQ(count.Hundredths, c.wantH) << c.name;
    }
}

TEST(StopwatchCount, TextAndWholeSeconds) {
    const struct {
        int m, s, h;
        const char* text;
        // Nearest second, with an exact half going to the even one: 12.50 gives 12, 13.50 gives
        // 14. The result does not wrap at the hour, so 59:59:99 gives 3600.
        int whole;
    } cases[] = {
        {0, 0, 0, "00:00:00", 0},    {0, 4, 50, "00:04:50", 4},      {0, 12, 50, "00:12:50", 12},
        {0, 13, 50, "00:13:50", 14}, {0, 12, 51, "00:12:51", 13},    {1, 13, 50, "01:13:50", 74},
        {0, 4, 100, "00:04:100", 5}, {59, 59, 99, "59:59:99", 3600},
    };
    for (const auto& c : cases) {
        const StopwatchCount count = at(c.m, c.s, c.h);
        EXPECT_EQ(count.text(), c.text);
        EXPECT_EQ(count.wholeSeconds(), c.whole) << c.text;
    }
}

} // namespace
