// A serial port opened only to listen: read-only, at the line's rate and parity, and under
// the suite's port lock so that no program of the suite drives it meanwhile.
#pragma once

#include <corvex/port_settings.h>

#include <utility>

#include <string>
#include <variant>

namespace corvex::monitor {

class PassivePort {
public:
    // The open port, or why it could not be opened.
    static std::variant<PassivePort, std::string> open(const std::string& port, uint32_t rate, PortParity parity);
    PassivePort(PassivePort&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    PassivePort& operator=(PassivePort&&) = delete;
    ~PassivePort();

    int descriptor() const { return m_fd; }

private:
    explicit PassivePort(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace corvex::monitor
