#pragma once

#include <chrono>
#include <functional>

namespace varnholt::updater {

// The paths pause through this, so tests can run a transfer without waiting and still
// see every pause the module would get.
using Pause = std::function<void(std::chrono::milliseconds)>;

// Sleeps at least `duration`, overshooting as little as the system allows: a serial
// transfer makes thousands of 2 ms pauses, and every late wake-up adds to its length.
void sleepFor(std::chrono::milliseconds duration);

}  // namespace varnholt::updater
