#include "tcp_path.h"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "frame.h"
#include "socket_errors.h"

namespace varnholt::updater {

namespace {

using namespace std::chrono_literals;

constexpr auto kBeforeStartPause = 1000ms;
constexpr auto kReprogrammingPause = 3000ms;
constexpr auto kClosingPause = 500ms;
constexpr timeval kReplyTimeout{0, 100'000};
// Linux retries a connection for about two minutes; a module that is off or out of reach
// is reported after about as long as on the systems the module tools come from.
constexpr timeval kConnectTimeout{21, 0};
constexpr timeval kNoTimeout{0, 0};
constexpr std::uint8_t kAccepted = 'A';

class Socket {
public:
    explicit Socket(int descriptor) : descriptor_(descriptor) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// The address as the module tools print it: one 32-bit number whose lowest byte is the
// first octet.
std::uint32_t addressNumber(in_addr address) {
    const auto* octets = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
    return static_cast<std::uint32_t>(octets[0]) | static_cast<std::uint32_t>(octets[1]) << 8 |
           static_cast<std::uint32_t>(octets[2]) << 16 | static_cast<std::uint32_t>(octets[3]) << 24;
}

class TcpExchange {
public:
    TcpExchange(const Edition& edition, const TcpTarget& target, const FirmwareImage& image,
                const TransferEnvironment& environment)
        : edition_(edition), target_(target), image_(image), environment_(environment),
          console_(environment.console) {}

    TransferResult run();

private:
    void report(const char* operation, int windowsError) const {
        console_.err(formatText("\n%s: %s\n", operation, std::string(socketErrorText(windowsError)).c_str()));
    }
    void reportErrno(const char* operation) const { report(operation, windowsSocketError(errno)); }
    bool send(int descriptor, const Frame& frame) const {
        return ::send(descriptor, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    void setReplyTimeout(int descriptor) const;
    // Reads the module's answer to a data frame; false when the transfer has to stop.
    bool awaitReply(int descriptor);

    const Edition& edition_;
    const TcpTarget& target_;
    const FirmwareImage& image_;
    const TransferEnvironment& environment_;
    const Console& console_;
    bool refused_ = false;
};

void TcpExchange::setReplyTimeout(int descriptor) const {
    // Each step's failure is reported and the exchange goes on: the module still gets its
    // frames, only a silent module would then hold the transfer longer.
    const auto check = [&](bool ok) {
        if (ok) return;
        const int error = windowsSocketError(errno);
        console_.out(formatText("Error %d\n", error));
        report("socket()", error);
    };
    timeval timeout{};
    socklen_t length = sizeof timeout;
    console_.out("4");
    check(getsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length) == 0);
    console_.out("5");
    check(setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &kReplyTimeout, sizeof kReplyTimeout) == 0);
    console_.out("6");
    length = sizeof timeout;
    check(getsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length) == 0);
}

bool TcpExchange::awaitReply(int descriptor) {
    std::uint8_t reply = 0;
    ssize_t received;
    do {
        received = recv(descriptor, &reply, 1, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        // With a receive time-out set, "would block" is the time-out running out.
        const int error = (errno == EAGAIN || errno == EWOULDBLOCK) ? kWsaTimedOut : windowsSocketError(errno);
        if (error == kWsaTimedOut) console_.out(formatText("%d\n", kWsaTimedOut));
        report("recv()", error);
        return false;
    }
    // A closed connection (nothing received) reads as a reply byte 0; the next send then fails.
    if (reply != kAccepted) {
        refused_ = true;
        console_.out(formatText("%02X  %c  go again\n", reply, reply));
    }
    return true;
}

TransferResult TcpExchange::run() {
    console_.out(formatText("StreamClient port=%u  unit=%u IP=%04X\n", target_.port, target_.unit,
                            addressNumber(target_.address)));

    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        reportErrno("socket()");
        return TransferResult::Failed;
    }
    console_.out("2");
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = target_.address;
    peer.sin_port = htons(static_cast<std::uint16_t>(target_.port));
    console_.out("3");
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &kConnectTimeout, sizeof kConnectTimeout);
    if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // A connection attempt cut short by the time-out reports "in progress".
        report("socket()", errno == EINPROGRESS ? kWsaTimedOut : windowsSocketError(errno));
        return TransferResult::Failed;
    }
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &kNoTimeout, sizeof kNoTimeout);
    // Each frame is meant to leave as one segment as soon as it is written.
    const int noDelay = 1;
    setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);

    setReplyTimeout(socket.get());
    environment_.pause(kBeforeStartPause);
    console_.out("7");

    const Frame start = makeStartFrame(target_.unit);
    for (int copy = 0; copy < 2; ++copy) {
        if (!send(socket.get(), start)) {
            reportErrno("send()");
            return TransferResult::Failed;
        }
        console_.out(copy == 0 ? "8\n" + frameEcho(start) + "\n" : frameEcho(start) + "\n");
        environment_.pause(edition_.tcpStartFramePause);
    }

    bool stopped = false;
    const std::size_t sent = walkDataFrames(image_, edition_.tcpRange, target_.unit, [&](const Frame& frame) {
        if (edition_.tcpDataFramePause.count() > 0) environment_.pause(edition_.tcpDataFramePause);
        if (!send(socket.get(), frame)) {
            reportErrno("send()");
            stopped = true;
            return false;
        }
        console_.out(frameEcho(frame) + "\n");
        if (edition_.tcpReadsReplies && !awaitReply(socket.get())) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (stopped) return TransferResult::Failed;

    const std::uint8_t endData = edition_.tcpEndFrameCarriesImageByte ? image_[0] : 0x00;
    const Frame end = makeEndFrame(endData, sent, target_.unit);
    // Only the last copy's failure counts: the earlier copies are there in case one is lost.
    bool endSent = false;
    for (int copy = 0; copy < edition_.tcpEndFrameCopies; ++copy) endSent = send(socket.get(), end);
    if (!endSent) {
        reportErrno("send()");
        return TransferResult::Failed;
    }
    console_.out(frameEcho(end) + "\n");

    if (edition_.tcpAnnouncesReprogramming) {
        console_.out("Please wait -- the unit is being reprogrammed\n");
        environment_.pause(kReprogrammingPause);
        console_.out("Programming Complete -- cycle power off and back on to restart the unit\n");
    } else {
        environment_.pause(kClosingPause);
    }
    return refused_ ? TransferResult::CompletedWithRefusedFrames : TransferResult::Completed;
}

}  // namespace

TransferResult runTcpPath(const Edition& edition, const TcpTarget& target, const FirmwareImage& image,
                          const TransferEnvironment& environment) {
    return TcpExchange(edition, target, image, environment).run();
}

}  // namespace varnholt::updater
