#pragma once

#include <functional>

#include "console.h"
#include "pause.h"

namespace varnholt::updater {

// How a transfer ended. The module tools print no summary; the exit status carries it.
enum class TransferResult {
    Completed,
    CompletedWithRefusedFrames,  // the module answered some data frame with another byte than "A"
    Failed,
};

// What a path needs from the world besides its link: where texts go, how it pauses,
// and how it waits for the user after a serial failure.
struct TransferEnvironment {
    Console console;
    Pause pause;
    std::function<void()> keyPress;
};

}  // namespace varnholt::updater
