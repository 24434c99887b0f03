#pragma once

#include <cstdint>

namespace kelvora::aids {

// The monotonic clock the stopwatch keeps its seconds by. Tests put a clock of their own in
// its place.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary fixed point; never goes back.
    virtual std::int64_t nowMs() const = 0;

    // The system's steady clock.
    static const Clock& steady();
};

} // namespace kelvora::aids
