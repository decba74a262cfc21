#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace varnholt::updater {

// The steps of preparing a port, so a failure can say which step it was.
enum class PortStep { Open, GetLineSettings, SetLineSettings, GetTimeouts, SetTimeouts };

struct PortFailure {
    PortStep step;
    int osError;
};

// A serial device opened for the transfer: the given rate, 8 data bits, no parity, one
// stop bit, raw bytes both ways; flow control stays as the port had it.
class SerialPort {
public:
    static std::variant<SerialPort, PortFailure> openAndPrepare(const std::string& device, unsigned baudRate);

    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&&) = delete;
    SerialPort(const SerialPort&) = delete;
    ~SerialPort();

    // Writes all bytes and returns once they have left the port, as a Windows serial
    // write does, so a pause after a frame is a gap on the line. Returns the errno of a
    // failure, nothing on success.
    std::optional<int> write(std::span<const std::uint8_t> bytes);

private:
    explicit SerialPort(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

}  // namespace varnholt::updater
