// The one lock every program of the suite takes on a serial port, so that two of them never
// drive one line at once (Tessaro polling a module while an updater flashes it would corrupt
// both), and the words that tell a user who holds a port or why it would not open.
//
// The lock is flock() on the port's device node: the kernel drops it when the holder's
// descriptor closes or the holder dies, so a crashed program never leaves a stale lock behind,
// and every name of the device (/dev/ttyUSB0, /dev/serial/by-id/...) reaches the same node.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace portlock {

struct Holder {
    int pid = 0;          // 0 when the holder is not visible to this process
    std::string command;  // the holder's program name, empty when unknown
};

// Takes the suite's lock on an open port descriptor; it lasts until the descriptor is closed.
// nullopt when taken, otherwise who holds it.
std::optional<Holder> lockPort(int fd);

// Who holds the suite's lock on the device, without taking it; nullopt when nobody does.
std::optional<Holder> lockHolder(const std::string& devicePath);

// Every other process with the device open, as far as this user may look into /proc
// (root sees them all, a user only their own processes).
std::vector<Holder> processesWithDeviceOpen(const std::string& devicePath);

// "port in use by PID 1234 (tessaro)"
std::string inUseText(const Holder& holder);

// Why opening devicePath failed with errno err, as one line to show under a program's own
// failure text: what is wrong and what the user can do about it.
std::string openFailureReason(const std::string& devicePath, int err);

} // namespace portlock
