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
    std::string reason;  // what went wrong, for the error stream
};

// A serial device opened for the transfer, under the suite's lock on the port: the given
// rate, 8 data bits, no parity, one stop bit, raw bytes both ways, no software flow control;
// hardware flow control stays as the port had it.
class SerialPort {
public:
    static std::variant<SerialPort, PortFailure> openAndPrepare(const std::string& device, unsigned baudRate);

    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&&) = delete;
    SerialPort(const SerialPort&) = delete;
    ~SerialPort();

    // Writes all bytes and returns once they have left the port, as a Windows serial
    // write does, so a pause after a frame is a gap on the line. A port that does not
    // send them in good time (output held by the far end) is a failure as well. Returns
    // the reason of a failure, nothing on success.
    std::optional<std::string> write(std::span<const std::uint8_t> bytes);

private:
    SerialPort(int descriptor, unsigned baudRate) : descriptor_(descriptor), baudRate_(baudRate) {}
    int descriptor_;
    unsigned baudRate_;
};

}  // namespace varnholt::updater
