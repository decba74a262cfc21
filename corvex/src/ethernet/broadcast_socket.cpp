#include "broadcast_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace corvex::ethernet {

namespace {
// Larger than any datagram of the service, so an oversized one shows as the wrong size
// instead of being cut to a plausible one.
constexpr std::size_t kReceiveRoom = 2048;

// What the system charges a waiting answer against the socket's buffer: its bytes with the
// buffer they arrived in, about a page on loopback. A burst of answers arrives faster than
// they are read, and one the buffer has no room for is lost.
constexpr std::size_t kChargePerAnswer = 4096;

// The system grants at most its configured maximum, which is still room for the answers of
// a search of the usual size; a larger request is no failure.
void makeRoomFor(int descriptor, std::size_t answers)
{
    const int wanted = static_cast<int>(std::min<std::size_t>(answers * kChargePerAnswer, INT_MAX));
    int current = 0;
    socklen_t size = sizeof current;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &current, &size) == 0 && current >= wanted)
        return;
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
}

} // namespace

std::optional<BroadcastSocket> BroadcastSocket::open(std::size_t answersAwaited)
{
    BroadcastSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.m_descriptor < 0)
        return std::nullopt;
    const int on = 1;
    if (::setsockopt(socket.m_descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return std::nullopt;
    makeRoomFor(socket.m_descriptor, answersAwaited);
    // Bound to every address before the first send, so that answers broadcast to its port
    // reach it whatever interface they come in by.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.m_descriptor, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return std::nullopt;
    return socket;
}

BroadcastSocket::BroadcastSocket(BroadcastSocket&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

BroadcastSocket::~BroadcastSocket()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool BroadcastSocket::sendTo(std::span<const std::uint8_t> datagram, const BroadcastDestination& destination,
                             std::uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = destination.address;
    iovec payload{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (destination.source) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo origin{};
        origin.ipi_spec_dst = *destination.source;
        std::memcpy(CMSG_DATA(header), &origin, sizeof origin);
    }
    return ::sendmsg(m_descriptor, &message, 0) == static_cast<ssize_t>(datagram.size());
}

bool BroadcastSocket::sendToAll(std::span<const std::uint8_t> datagram,
                                const std::vector<BroadcastDestination>& destinations, std::uint16_t port)
{
    bool sent = false;
    // One interface that refuses (down since the list was read, no route) must not keep the
    // request from the others.
    for (const BroadcastDestination& destination : destinations)
        sent = sendTo(datagram, destination, port) || sent;
    return sent;
}

std::optional<std::vector<std::uint8_t>> BroadcastSocket::receive(Deadline deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd waiting{m_descriptor, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        std::vector<std::uint8_t> datagram(kReceiveRoom);
        const ssize_t size = ::recv(m_descriptor, datagram.data(), datagram.size(), MSG_TRUNC);
        if (size < 0)
            continue;  // an ICMP error of an earlier send; the answers may still come
        datagram.resize(static_cast<std::size_t>(size) > kReceiveRoom ? 0 : static_cast<std::size_t>(size));
        return datagram;
    }
}

} // namespace corvex::ethernet
