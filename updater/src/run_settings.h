#pragma once

#include <cstdint>
#include <string>

namespace varnholt::updater {

// Which address range the serial path sends.
enum class Layout { Standard, Model918x };

// The settings of one run, as the command line gives them.
struct RunSettings {
    unsigned comPort = 0;          // 1 to 255; 0 when a device path or the TCP form is used
    std::string serialDevice;      // the device the serial path opens; empty selects TCP
    unsigned baudRate = 0;
    std::uint8_t modbusAddress = 0;
    std::string ipAddressText;
    std::string firmwareFile;
    Layout layout = Layout::Standard;

    bool usesSerialPath() const { return !serialDevice.empty(); }
};

}  // namespace varnholt::updater
