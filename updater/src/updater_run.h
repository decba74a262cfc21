#pragma once

#include <span>
#include <string_view>

#include "edition.h"
#include "transfer.h"

namespace varnholt::updater {

// Exit statuses; nothing in the suite reads them, scripts may.
enum ExitStatus : int {
    kExitCompleted = 0,
    kExitTransferFailed = 1,  // also when the module refused some frames
    kExitNothingSent = 2,     // command line, firmware file or address: the module was not touched
};

// One run of the updater: command line, firmware file, transfer.
int runUpdater(const Edition& edition, std::span<const std::string_view> args,
               const TransferEnvironment& environment);

// The programs' entry: real console, real pauses, real key press.
int updaterMain(const Edition& edition, int argc, char** argv);

}  // namespace varnholt::updater
