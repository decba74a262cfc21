// Enumeration of the USB acquisition devices: real ones on this machine's USB, found through
// sysfs (no root needed), then simulated ones announced in the simulator's directory.
#pragma once

#include <string>
#include <vector>

namespace corvex {

struct UsbDevice {
    int model = 0;
    std::string ttyPath;  // the device's serial port: its CDC-ACM tty, or a simulator's pty
};

// In a stable order: real devices by tty name, then simulated ones by process and index.
std::vector<UsbDevice> findUsbDevices();

} // namespace corvex
