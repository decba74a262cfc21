#pragma once

#include "serialmode/memory_d2xx.h"
#include "serialmode/usb_adapter_ports.h"

#include <string>
#include <vector>

namespace serialmode {

// The simulated two-port adapter of the demonstration, whose port B is set to half-duplex RS-485
// with echo; its ports as the program lists them.
std::vector<AdapterPort> addDemoAdapter(MemoryD2xx& adapters);

// What the port's adapter holds for it now, read back as the page reads it, so that a write can
// be checked: "Port VH3F0C2AB now holds 0x1C (RS-485, Full-Duplex, ...)".
std::string storedSettingText(D2xx& adapters, const AdapterPort& port);

}  // namespace serialmode
