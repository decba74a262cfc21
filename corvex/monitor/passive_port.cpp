#include "passive_port.h"

#include "connection_string.h"

#include <portlock/port_lock.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace corvex::monitor {

std::variant<PassivePort, std::string> PassivePort::open(const std::string& port, uint32_t rate, PortParity parity)
{
    const std::optional<ConnectionTarget> target = parseConnectionString("varnholt_rtu://" + port);
    const auto* serial = target ? std::get_if<SerialTarget>(&*target) : nullptr;
    if (serial == nullptr)
        return "\"" + port + "\" is not a serial port";
    // Read-only: a listener must never put a byte on a line another master drives.
    const int fd = ::open(serial->devicePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "cannot open " + serial->devicePath + ": " + portlock::openFailureReason(serial->devicePath, errno);
    PassivePort opened(fd);
    if (std::optional<portlock::Holder> holder = portlock::lockPort(fd))
        return portlock::inUseText(*holder);
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return serial->devicePath + " is not a serial port";
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &settings);
    if (!changePortSettings(fd, {.rate = rate, .parity = parity, .eightDataBits = true}))
        return "cannot set " + serial->devicePath + " to " + std::to_string(rate) + " baud";
    // What came in before the listener was there belongs to no frame it can place.
    tcflush(fd, TCIFLUSH);
    return opened;
}

PassivePort::~PassivePort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace corvex::monitor
