#include "pause.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace varnholt::updater {

namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;

// A serial transfer makes thousands of 2 ms pauses; the default timer slack of 50 us,
// paid on each, would stretch it by a few percent. (Waiting out the end of a pause awake
// was measured too: on a busy machine it only gets the thread preempted, and ends later.)
void tightenTimerSlack() {
    static const bool done = [] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        return true;
    }();
    (void)done;
}

}  // namespace

void sleepFor(std::chrono::milliseconds duration) {
    tightenTimerSlack();
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = std::chrono::nanoseconds(duration).count() + deadline.tv_nsec;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
    deadline.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
    // An absolute deadline lets a signal interrupt the sleep without shortening it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace varnholt::updater
