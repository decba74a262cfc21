// Where simulated USB acquisition devices announce themselves, so that the library's
// enumeration finds them beside real ones. A simulator makes one entry per device in the
// directory: a regular file named "PID.INDEX.MODEL" (the simulator's process id, the device's
// index within that simulator, its model code) holding the path of the device's
// pseudo-terminal on its first line. The simulator holds an exclusive flock on the entry for
// as long as the device lives, so an entry whose lock nobody holds was left by a process that
// has ended, whatever process now has its id; such entries are passed over and removed.
// The directory belongs to the user and is private to them; anything else in it is passed over.
#pragma once

#include <string>

namespace corvex {

// Names another directory in place of the user's usual one, so that a test rig can keep the
// devices of its simulators apart from those of a demo or of other tests running beside it.
inline constexpr const char* kSimulatedUsbDirectoryVariable = "VELKORSIM_USB_DIRECTORY";

// The directory that the environment names, otherwise the one of the user running this process.
std::string simulatedUsbDirectory();

} // namespace corvex
