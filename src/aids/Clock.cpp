/*
 * Supplies the default clock as one shared object that reads std::chrono::steady_clock.
 */
#include "aids/Clock.h"

#include <chrono>

namespace kelvora::aids {

namespace {

class SteadyClock : public Clock {
public:
    std::int64_t nowMs() const override {
        using namespace std::chrono;
        // The cast drops any fraction of a millisecond.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

const Clock& Clock::steady() {
    static const SteadyClock clock;
    return clock;
}

} // namespace kelvora::aids
