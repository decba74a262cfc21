// termios2 (rather than <termios.h>) so that any rate the command line accepts can be
// set, not only the standard ones; the two headers cannot be mixed in one file.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "serial_port.h"

namespace varnholt::updater {

namespace {

// The module is silent on the serial line; the read time-out is set only as the module
// tools always set it.
constexpr cc_t kReadTimeoutTenths = 50;

std::variant<SerialPort, PortFailure> failure(PortStep step, int descriptor) {
    const int error = errno;
    if (descriptor >= 0) close(descriptor);
    return PortFailure{step, error};
}

void makeLineSettings(termios2& settings, unsigned baudRate) {
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= BOTHER | CS8 | CREAD | CLOCAL;
    settings.c_ispeed = baudRate;
    settings.c_ospeed = baudRate;
    // A Windows port always passes bytes unchanged; here the line discipline would turn
    // an 0x0A in a frame into 0x0D 0x0A unless output processing is off.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
}

}  // namespace

std::variant<SerialPort, PortFailure> SerialPort::openAndPrepare(const std::string& device,
                                                                 unsigned baudRate) {
    // Non-blocking only for the open, which would otherwise wait for a carrier.
    const int descriptor = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return failure(PortStep::Open, -1);
    // The port is not shared: a second updater on the same line would interleave frames.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) return failure(PortStep::Open, descriptor);
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return failure(PortStep::Open, descriptor);
    }

    termios2 settings{};
    if (ioctl(descriptor, TCGETS2, &settings) != 0) return failure(PortStep::GetLineSettings, descriptor);
    makeLineSettings(settings, baudRate);
    if (ioctl(descriptor, TCSETS2, &settings) != 0) return failure(PortStep::SetLineSettings, descriptor);

    if (ioctl(descriptor, TCGETS2, &settings) != 0) return failure(PortStep::GetTimeouts, descriptor);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = kReadTimeoutTenths;
    if (ioctl(descriptor, TCSETS2, &settings) != 0) return failure(PortStep::SetTimeouts, descriptor);

    return SerialPort(descriptor);
}

SerialPort::SerialPort(SerialPort&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }

SerialPort::~SerialPort() {
    if (descriptor_ >= 0) close(descriptor_);
}

std::optional<int> SerialPort::write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(written);
    }
    // TCSBRK with a non-zero argument is tcdrain().
    while (ioctl(descriptor_, TCSBRK, 1) != 0) {
        if (errno != EINTR) return errno;
    }
    return std::nullopt;
}

}  // namespace varnholt::updater
