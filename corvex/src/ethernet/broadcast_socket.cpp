#include "broadcast_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace corvex::ethernet {

namespace {
// Larger than any datagram of the service, so an oversized one shows as the wrong size
// instead of being cut to a plausible one.
constexpr std::size_t kReceiveRoom = 2048;
} // namespace

std::optional<BroadcastSocket> BroadcastSocket::open()
{
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return std::nullopt;
    const int on = 1;
    if (::setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    return BroadcastSocket(descriptor);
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

bool BroadcastSocket::sendToAll(std::span<const std::uint8_t> datagram,
                                const std::vector<in_addr>& destinations, std::uint16_t port)
{
    bool sent = false;
    for (const in_addr& destination : destinations) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr = destination;
        // One interface that refuses (down since the list was read, no route) must not keep
        // the request from the others.
        if (::sendto(m_descriptor, datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(datagram.size()))
            sent = true;
    }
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
