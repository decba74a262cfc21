/*
 * Builds a simulated adapter in memory along with the port list that a search on USB would
 * otherwise supply, and reads a port's stored byte back as text. The port is looked up by its
 * instance identifier, so the read must go to the same object the adapter was added to.
 */
#include "demo_adapter.h"

#include "port_naming.h"

#include "serialmode/interface_byte.h"
#include "serialmode/port_setting.h"

#include <cstdio>

namespace serialmode {

std::vector<AdapterPort> addDemoAdapter(MemoryD2xx& adapters)
{
    MemoryD2xx::Adapter adapter;
    adapter.serial = "VH3F0C2A";
    adapter.chipLocation = 0x00010500;
    adapter.ports = 2;
    adapter.userArea[14] = 0x01;
    adapter.userArea[15] = 0x2C;
    adapters.addAdapter(adapter);

    std::vector<AdapterPort> ports;
    for (unsigned index = 0; index < adapter.ports; ++index) {
        AdapterPort port;
        port.vendorId = 0x0403;
        port.productId = 0xA00D;
        port.adapterSerial = adapter.serial;
        port.portIndex = index;
        // With chip location 0x00010500, port index 0 gives 0x00010511 and index 1 gives
        // 0x00010512.
        port.location = portLocation(adapter.chipLocation, index);
        ports.push_back(port);
    }
    return ports;
}

std::string storedSettingText(D2xx& adapters, const AdapterPort& port)
{
    auto reading = readPortSetting(adapters, instanceIdOf(port));
    if (!reading)
        return "Port " + port.serialNumber() + " cannot be read back: " + reading.error().message + ".";
    const std::uint8_t byte = reading.value().interfaceByte;
    // Exactly enough for "0x", two digits and the terminating null: a byte never needs more than
    // two hexadecimal digits.
    char hex[5];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return "Port " + port.serialNumber() + " now holds " + hex + " (" + describeInterfaceByte(byte) + ") in byte " +
           std::to_string(reading.value().access.byteIndex) + " of its adapter's user area.";
}

}  // namespace serialmode
