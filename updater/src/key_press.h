#pragma once

namespace varnholt::updater {

// Waits for one key on standard input before a failed serial run ends, so the user can
// read the message in the window it was started in. Returns at once at the end of
// input or without any, so scripts and unattended runs never hang here.
void waitForKeyPress();

}  // namespace varnholt::updater
