/*
 * Opens listening TCP sockets and takes connections from them without blocking. When descriptors
 * or memory run out, Acceptor rests until onTime finds the pause over, since a connection left
 * waiting would otherwise make poll return at once, again and again.
 */
#include "listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velkorsim {

Result<Listener> listenOn(const std::string& address, uint16_t port, int backlog)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
        return Error{"\"" + address + "\" is not a dotted IPv4 address"};

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error{std::string("cannot create a TCP socket: ") + std::strerror(errno)};
    int on = 1;
    // Lets a restarted simulator bind a port whose old connections are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, backlog) != 0) {
        // The message is built before close, which could overwrite errno.
        Error error{"cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno)};
        ::close(fd);
        return error;
    }
    socklen_t length = sizeof where;
    // With port 0 the kernel chose the port, so the real one is read back.
    getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    return Listener{fd, ntohs(where.sin_port)};
}

} // namespace velkorsim

namespace velkorsim {
namespace {

// Long enough to cost nothing, short enough that a descriptor freed meanwhile is used soon.
constexpr auto kRestWithoutDescriptors = std::chrono::milliseconds(250);

} // namespace

void Acceptor::onTime(Clock::time_point now)
{
    if (m_restingUntil && now >= *m_restingUntil)
        m_restingUntil.reset();
}

int Acceptor::accept(Clock::time_point now)
{
    while (true) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            return fd;
        // A client that gave up while queued is no reason to stop; the next may be waiting.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            m_restingUntil = now + kRestWithoutDescriptors;
        // An empty queue (EAGAIN) also ends here, but without a rest.
        return -1;
    }
}

} // namespace velkorsim
