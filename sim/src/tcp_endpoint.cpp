#include "tcp_endpoint.h"

#include "listener.h"
#include "mbap_framing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velkorsim {
namespace {

constexpr int kBacklog = 16;
// Modules take a handful of clients at once; more wait in the backlog until one leaves,
// rather than running the process out of descriptors.
constexpr size_t kMaxConnections = 32;

} // namespace

TcpEndpoint::TcpEndpoint(TransportId id, Dispatcher& dispatcher, int listener, std::string address,
                         uint16_t port)
    : Transport(id, dispatcher), m_listener(listener), m_address(std::move(address)), m_port(port)
{
}

TcpEndpoint::~TcpEndpoint()
{
    for (const auto& [fd, connection] : m_connections)
        ::close(fd);
    ::close(m_listener);
}

Result<std::unique_ptr<TcpEndpoint>> TcpEndpoint::open(TransportId id, Dispatcher& dispatcher,
                                                       const std::string& address, uint16_t port)
{
    auto listener = listenOn(address, port, kBacklog);
    if (!listener)
        return Error{listener.error()};
    return std::unique_ptr<TcpEndpoint>(new TcpEndpoint(id, dispatcher, listener->fd, address, listener->port));
}

void TcpEndpoint::addPollFds(std::vector<pollfd>& fds) const
{
    if (m_connections.size() < kMaxConnections)
        fds.push_back({m_listener, POLLIN, 0});
    for (const auto& [fd, connection] : m_connections) {
        short events = POLLIN;
        if (connection.outbox.wantsWrite())
            events |= POLLOUT;
        fds.push_back({fd, events, 0});
    }
}

void TcpEndpoint::onReady(const pollfd& fd, Clock::time_point now)
{
    if (fd.fd == m_listener) {
        acceptClients();
        return;
    }
    auto found = m_connections.find(fd.fd);
    if (found == m_connections.end())
        return;
    Connection& connection = found->second;
    bool keep = !(fd.revents & (POLLERR | POLLNVAL));
    if (keep && (fd.revents & POLLOUT))
        keep = connection.outbox.flush(fd.fd);
    if (keep && (fd.revents & (POLLIN | POLLHUP)))
        keep = readFrom(fd.fd, connection, now);
    if (!keep)
        closeConnection(fd.fd);
}

void TcpEndpoint::acceptClients()
{
    int client;
    while (m_connections.size() < kMaxConnections &&
           (client = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
        int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_connections.emplace(client, Connection{});
    }
}

bool TcpEndpoint::readFrom(int fd, Connection& connection, Clock::time_point now)
{
    uint8_t chunk[1024];
    for (;;) {
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got == 0)
            return false;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return false;
        }
        connection.input.insert(connection.input.end(), chunk, chunk + got);
    }

    return takeMbapFrames(connection.input, [&](const MbapRequest& request) {
        Answer answer = m_dispatcher.route(m_id, request.unit, request.pdu, std::nullopt);
        if (answer.kind == Answer::Kind::DropConnection)
            return false;
        if (answer.kind != Answer::Kind::Reply)
            return true;
        connection.outbox.schedule(encodeMbap(request.transaction, answer.unit, answer.pdu, answer.damageChecksum),
                                   now + answer.delay, answer.settleAfterSending, answer.byteGap);
        return connection.outbox.release(fd, now, m_dispatcher);
    });
}

void TcpEndpoint::closeConnection(int fd)
{
    ::close(fd);
    m_connections.erase(fd);
}

std::optional<Clock::time_point> TcpEndpoint::nextDeadline() const
{
    std::optional<Clock::time_point> deadline;
    for (const auto& [fd, connection] : m_connections)
        if (auto due = connection.outbox.nextDue(); due && (!deadline || *due < *deadline))
            deadline = due;
    return deadline;
}

void TcpEndpoint::onTime(Clock::time_point now)
{
    std::vector<int> failed;
    for (auto& [fd, connection] : m_connections)
        if (!connection.outbox.release(fd, now, m_dispatcher))
            failed.push_back(fd);
    for (int fd : failed)
        closeConnection(fd);
}

} // namespace velkorsim
