// Where simulated USB acquisition devices announce themselves, so that the library's
// enumeration finds them beside real ones. A simulator makes one entry per device in the
// directory: a symbolic link named "PID.INDEX.MODEL" (the simulator's process id, the device's
// index within that simulator, its model code) pointing at the device's pseudo-terminal.
// The directory belongs to the user and is private to them; entries of a process that has
// ended, and anything that is not such a link, are passed over.
#pragma once

#include <string>

namespace corvex {

// The directory of the user running this process.
std::string simulatedUsbDirectory();

} // namespace corvex
