#pragma once

#include "serialmode/d2xx.h"

#include <cstdint>

namespace serialmode {

// Fails with a busy error naming the tty and who holds it while a program uses the port at
// `portLocation`: the suite's lock on its tty, or any other process with the tty open. Opening
// the adapter for its EEPROM does not refuse while the port is in use, so this is asked instead.
Status checkPortUnused(D2xx& d2xx, std::uint32_t portLocation);

}  // namespace serialmode
