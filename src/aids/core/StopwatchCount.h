#pragma once

// The stopwatch's counters and the three tick rules that advance them: plain C++, no
// window code. The window drives the ticks from its timers and draws text().

#include <cstdint>
#include <string>

namespace kelvora::aids {

// n as decimal digits without sign, with a "0" in front when that is one character long
// ("7" gives "07", "42" and "100" stay).
std::string TwoDigit(std::int16_t n);

struct StopwatchCount {
    std::int16_t Minutes = 0;    // 0..59
    std::int16_t Seconds = 0;    // 0..59
    std::int16_t Hundredths = 0; // 0..100; 100 only from a tenths tick to the next other tick

    // Every 10 ms: one hundredth more, 99 wraps to 0.
    void hundredthsTick();
    // Every second: the hundredths start again at 0, one second more; 60 seconds make a
    // minute, and 60 minutes wrap to 0.
    void secondsTick();
    // Every 100 ms: the hundredths jump up to the next full tenth (37 gives 40, 40 gives
    // 50, 95 gives 100).
    void tenthsTick();

    void reset() { Minutes = Seconds = Hundredths = 0; }

    // "mm:ss:hh" as the display shows it.
    std::string text() const;

    // The counted time in seconds, and rounded to whole seconds with halves to the even
    // neighbour (12.50 gives 12, 13.50 gives 14).
    double totalSeconds() const;
    std::int32_t wholeSeconds() const;
};

} // namespace kelvora::aids
