// Changing the rate, parity and character size of an open serial port, and reading back
// the rate the port really has. Rates without a classic termios constant (14400, 28800)
// are set as they are, so every rate of the baud list reaches the port.
#pragma once

#include <cstdint>
#include <optional>

namespace corvex {

enum class PortParity { None, Odd, Even };

struct PortChange {
    std::optional<uint32_t> rate;        // unchanged when empty
    std::optional<PortParity> parity;    // unchanged when empty
    bool eightDataBits = false;          // otherwise the character size is left as it is
};

// Reads the port's settings, changes what `change` asks for, keeping every other setting,
// and writes them. Gives the rate read back from the port afterwards; nothing when the
// descriptor is not a serial port.
std::optional<uint32_t> changePortSettings(int fd, const PortChange& change);

// The rate the port has now; nothing when the descriptor is not a serial port.
std::optional<uint32_t> portRate(int fd);

// Every setting of a port, kept to be put back as it was after a program has tried others.
// Opaque because the kernel's termios2 cannot share a file with <termios.h>.
struct SavedPortSettings {
    alignas(8) unsigned char bytes[64];
};

// Nothing when the descriptor is not a serial port.
std::optional<SavedPortSettings> savePortSettings(int fd);
// Whether the port took them back.
bool restorePortSettings(int fd, const SavedPortSettings& saved);

} // namespace corvex
