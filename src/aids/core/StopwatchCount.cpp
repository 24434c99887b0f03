/*
 * Keeps the stopwatch's time by changing its counters in place, and gives it out as text or as
 * seconds. The seconds and tenths ticks set the hundredths outright instead of adding to them.
 */
#include "aids/core/StopwatchCount.h"

#include "aids/core/NumberReader.h"

namespace kelvora::aids {

std::string TwoDigit(std::int16_t n) {
    // Widened to int before the sign is dropped: 32768, the opposite of -32768, does not fit in 16
    // bits.
    std::string digits = std::to_string(n < 0 ? -static_cast<int>(n) : static_cast<int>(n));
    if (digits.size() == 1) {
        digits.insert(digits.begin(), '0');
    }
    return digits;
}

void StopwatchCount::hundredthsTick() {
    ++Hundredths;
    if (Hundredths > 99) {
        Hundredths = 0;
    }
}

void StopwatchCount::secondsTick() {
    Hundredths = 0;
    ++Seconds;
    if (Seconds == 60) {
        Seconds = 0;
        ++Minutes;
        if (Minutes == 60) {
            Minutes = 0;
        }
    }
}

void StopwatchCount::tenthsTick() {
    // A 100 left by the tick before starts over first, so 100 gives 10, not 110.
    if (Hundredths > 99) {
        Hundredths = 0;
    }
    Hundredths = static_cast<std::int16_t>((Hundredths / 10 + 1) * 10);
}

std::string StopwatchCount::text() const {
    return TwoDigit(Minutes) + ":" + TwoDigit(Seconds) + ":" + TwoDigit(Hundredths);
}

double StopwatchCount::totalSeconds() const {
    return Minutes * 60.0 + Seconds + Hundredths / 100.0;
}

std::int32_t StopwatchCount::wholeSeconds() const {
    return roundHalfEven(totalSeconds());
}

} // namespace kelvora::aids
