// termios2 (rather than <termios.h>) so that any rate the command line accepts can be
// set, not only the standard ones; the two headers cannot be mixed in one file.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <portlock/port_lock.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "serial_port.h"

namespace varnholt::updater {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The module is silent on the serial line; the read time-out is set only as the module
// tools always set it.
constexpr cc_t kReadTimeoutTenths = 50;
constexpr unsigned kBitsPerByte = 10;  // start, 8 data, stop
// Beyond the bytes' own time on the wire: what a USB adapter and the host may add before
// the bytes are out. A port that needs longer is held up by the far end.
constexpr auto kLeaveAllowance = 1000ms;

std::variant<SerialPort, PortFailure> failure(PortStep step, int descriptor, const std::string& device) {
    const int error = errno;
    if (descriptor >= 0) close(descriptor);
    const std::string reason =
        step == PortStep::Open ? portlock::openFailureReason(device, error) : device + ": " + std::strerror(error);
    return PortFailure{step, reason};
}

void makeLineSettings(termios2& settings, unsigned baudRate) {
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= BOTHER | CS8 | CREAD | CLOCAL;
    settings.c_ispeed = baudRate;
    settings.c_ospeed = baudRate;
    // A Windows port always passes bytes unchanged; here the line discipline would turn
    // an 0x0A in a frame into 0x0D 0x0A unless output processing is off.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // A Linux tty starts with XON/XOFF on: a single 0x13 coming back on the line (an echo,
    // noise) would stop all output until an 0x11 that never comes.
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                                IXANY);
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
}

std::string heldUpReason(Clock::duration bound) {
    return "the port did not send the frame within " +
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count()) +
           " ms (output held up by flow control or the adapter)";
}

}  // namespace

std::variant<SerialPort, PortFailure> SerialPort::openAndPrepare(const std::string& device,
                                                                 unsigned baudRate) {
    // Non-blocking for the open, which would otherwise wait for a carrier, and for every
    // write after it, so that a port whose output is held up cannot hold the run.
    const int descriptor = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return failure(PortStep::Open, -1, device);
    // The port is not shared: a second program on the same line would interleave frames.
    if (const auto holder = portlock::lockPort(descriptor)) {
        close(descriptor);
        return PortFailure{PortStep::Open, device + ": " + portlock::inUseText(*holder)};
    }

    termios2 settings{};
    if (ioctl(descriptor, TCGETS2, &settings) != 0) return failure(PortStep::GetLineSettings, descriptor, device);
    makeLineSettings(settings, baudRate);
    if (ioctl(descriptor, TCSETS2, &settings) != 0) return failure(PortStep::SetLineSettings, descriptor, device);

    if (ioctl(descriptor, TCGETS2, &settings) != 0) return failure(PortStep::GetTimeouts, descriptor, device);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = kReadTimeoutTenths;
    if (ioctl(descriptor, TCSETS2, &settings) != 0) return failure(PortStep::SetTimeouts, descriptor, device);

    return SerialPort(descriptor, baudRate);
}

SerialPort::SerialPort(SerialPort&& other) noexcept : descriptor_(other.descriptor_), baudRate_(other.baudRate_) {
    other.descriptor_ = -1;
}

SerialPort::~SerialPort() {
    if (descriptor_ >= 0) close(descriptor_);
}

std::optional<std::string> SerialPort::write(std::span<const std::uint8_t> bytes) {
    const auto wireTime = [&](std::size_t count) {
        return std::chrono::microseconds(count * kBitsPerByte * 1000000ull / baudRate_);
    };
    const auto bound = kLeaveAllowance + 2 * wireTime(bytes.size());
    const auto deadline = Clock::now() + bound;
    const auto timeLeftMs = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return std::string(std::strerror(errno));
        pollfd port{descriptor_, POLLOUT, 0};
        if (timeLeftMs() == 0 || poll(&port, 1, timeLeftMs()) == 0) return heldUpReason(bound);
    }

    // The driver's queue is watched rather than waited for with tcdrain alone, which has
    // no time limit; once it is empty only the UART's own few bytes are left, and the
    // kernel bounds that wait itself.
    for (;;) {
        int queued = 0;
        if (ioctl(descriptor_, TIOCOUTQ, &queued) != 0) return std::string(std::strerror(errno));
        if (queued == 0) break;
        if (timeLeftMs() == 0) return heldUpReason(bound);
        std::this_thread::sleep_for(std::clamp<std::chrono::microseconds>(
            wireTime(static_cast<std::size_t>(queued)), 200us, std::chrono::milliseconds(timeLeftMs())));
    }
    // TCSBRK with a non-zero argument is tcdrain().
    while (ioctl(descriptor_, TCSBRK, 1) != 0) {
        if (errno != EINTR) return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace varnholt::updater
