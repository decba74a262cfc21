/*
 * Sends and receives plain bytes over TCP or a terminal line and builds request frames for both,
 * so tests can send malformed requests and compare replies byte for byte. Each client owns one
 * descriptor, opened in its constructor and closed in its destructor. A failed open leaves it at
 * -1, so callers ask connected() or opened() before they use the client. Both kinds receive
 * through one loop with a single deadline.
 */
#include "raw_clients.h"

#include "rtu_framing.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace velkorsim::testing {
namespace {

// The wait covers the whole reply and does not start afresh with each chunk: of 1000 ms, 600 are
// left once bytes came after 400. More than `expected` bytes may be returned, as a read takes up
// to 512.
Bytes receiveFrom(int fd, size_t expected, milliseconds wait)
{
    Bytes received;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (received.size() < expected) {
        auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        // The time left is tested first, because a negative timeout would make poll wait without
        // end.
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        uint8_t chunk[512];
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        received.insert(received.end(), chunk, chunk + got);
    }
    return received;
}

speed_t speedOf(uint32_t rate)
{
    switch (rate) {
    case 1200: return B1200;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 115200: return B115200;
    // B0 asks a terminal to hang up, so a new rate needs its own case above before a test uses it.
    default: return B0;
    }
}

} // namespace

RawTcp::RawTcp(const std::string& address, uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawTcp::~RawTcp()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void RawTcp::send(const Bytes& bytes)
{
    // MSG_NOSIGNAL keeps SIGPIPE from ending the test program when the peer has already closed.
    [[maybe_unused]] ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

Bytes RawTcp::receive(size_t expected, milliseconds wait)
{
    return receiveFrom(m_fd, expected, wait);
}

bool RawTcp::closedByPeer(milliseconds wait)
{
    pollfd ready{m_fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0)
        return false;
    uint8_t byte;
    // Zero means an orderly close. If data is waiting instead, one byte of it is consumed and the
    // answer is false.
    return ::recv(m_fd, &byte, 1, 0) == 0;
}

RawLine::RawLine(const std::string& path)
{
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd >= 0)
        configure(9600, 'N');
}

RawLine::~RawLine()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void RawLine::configure(uint32_t rate, char parity)
{
    termios settings{};
    tcgetattr(m_fd, &settings);
    // Raw mode stops echo and newline translation, which would alter binary frames. It also clears
    // parity, so parity is set afterwards.
    cfmakeraw(&settings);
    cfsetispeed(&settings, speedOf(rate));
    cfsetospeed(&settings, speedOf(rate));
    settings.c_cflag &= ~(PARENB | PARODD);
    if (parity == 'E')
        settings.c_cflag |= PARENB;
    if (parity == 'O')
        settings.c_cflag |= PARENB | PARODD;
    tcsetattr(m_fd, TCSANOW, &settings);
}

void RawLine::send(const Bytes& bytes)
{
    [[maybe_unused]] ssize_t sent = ::write(m_fd, bytes.data(), bytes.size());
}

Bytes RawLine::receive(size_t expected, milliseconds wait)
{
    return receiveFrom(m_fd, expected, wait);
}

Bytes rtuFrame(uint8_t unit, const Bytes& pdu)
{
    return encodeRtu(unit, pdu, false);
}

Bytes mbapFrame(uint16_t transaction, uint8_t unit, const Bytes& pdu)
{
    // The length counts the unit byte and the PDU, so 5 PDU bytes give 6. Its high byte is fixed
    // at 0, which limits the PDU to 254 bytes.
    const uint8_t header[] = {static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction & 0xFF), 0, 0,
                              0, static_cast<uint8_t>(pdu.size() + 1), unit};
    Bytes frame(sizeof header + pdu.size());
    std::copy(std::begin(header), std::end(header), frame.begin());
    std::copy(pdu.begin(), pdu.end(), frame.begin() + sizeof header);
    return frame;
}

std::string ownLoopbackAddress(uint8_t second)
{
    pid_t pid = getpid();
    return "127." + std::to_string(second) + "." + std::to_string(pid / 256 % 256) + "." +
           std::to_string(pid % 256 == 0 ? 1 : pid % 256);
}

} // namespace velkorsim::testing
