#include "pause.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace varnholt::updater {

namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;

// A serial transfer makes thousands of 2 ms pauses, and a sleeping thread wakes late:
// the default timer slack adds 50 us, and a virtual machine's scheduler often 100-200 us
// more, paid on every pause (together over 5 % of the transfer). So the slack is cut to
// the least, and the last stretch of each pause is waited out awake, reading the clock;
// that costs a tenth of one processor while the transfer runs.
constexpr long kAwakeNanoseconds = 200'000;

void tightenTimerSlack() {
    static const bool done = [] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        return true;
    }();
    (void)done;
}

timespec now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return time;
}

timespec later(timespec time, long long nanoseconds) {
    nanoseconds += time.tv_nsec;
    time.tv_sec += static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
    time.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
    return time;
}

bool reached(const timespec& deadline) {
    const timespec time = now();
    return time.tv_sec > deadline.tv_sec || (time.tv_sec == deadline.tv_sec && time.tv_nsec >= deadline.tv_nsec);
}

}  // namespace

void sleepFor(std::chrono::milliseconds duration) {
    tightenTimerSlack();
    const timespec start = now();
    const long long nanoseconds = std::chrono::nanoseconds(duration).count();
    const timespec deadline = later(start, nanoseconds);
    if (nanoseconds > kAwakeNanoseconds) {
        // An absolute wake-up time lets a signal interrupt the sleep without shortening it.
        const timespec wakeUp = later(start, nanoseconds - kAwakeNanoseconds);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wakeUp, nullptr) == EINTR) {
        }
    }
    while (!reached(deadline)) {
    }
}

}  // namespace varnholt::updater
