/*
 * Clients of one listening socket are polled, read and answered here, each kept in a map under its
 * descriptor. Bytes received gather in the connection's input, whole requests go through the
 * dispatcher, and replies wait in its outbox for their moment. The loop enters through onReady
 * when poll reports something and through onTime when nextDeadline has come. Both only decide
 * whether a connection is kept, and closeConnection ends it.
 */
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
// What one connection may have read at a turn of the serving loop: the others are served
// between two turns, and the replies to one chunk stay a few hundred kilobytes at most.
constexpr size_t kChunk = 4096;

} // namespace

// Takes over the listener descriptor, which the destructor closes. The port kept is the one
// listenOn reports, not the one asked for.
TcpEndpoint::TcpEndpoint(TransportId id, Dispatcher& dispatcher, int listener, std::string address,
                         uint16_t port)
    : Transport(id, dispatcher), m_acceptor(listener), m_address(std::move(address)), m_port(port)
{
}

TcpEndpoint::~TcpEndpoint()
{
    for (const auto& [fd, connection] : m_connections)
        ::close(fd);
    ::close(m_acceptor.listener());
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
    // A waiting client keeps the listener readable, so polling it while accepting is paused would
    // wake the loop at once, over and over. nextDeadline includes the end of the pause.
    if (m_acceptor.accepting())
        fds.push_back({m_acceptor.listener(), POLLIN, 0});
    // A client that does not take its replies is not heard until it does: its replies would
    // pile up in memory.
    for (const auto& [fd, connection] : m_connections)
        fds.push_back({fd, static_cast<short>(connection.outbox.wantsWrite() ? POLLOUT : POLLIN), 0});
}

void TcpEndpoint::onReady(const pollfd& fd, Clock::time_point now)
{
    if (fd.fd == m_acceptor.listener()) {
        acceptClients(now);
        return;
    }
    auto found = m_connections.find(fd.fd);
    if (found == m_connections.end())
        return;
    Connection& connection = found->second;
    // POLLHUP is not counted as an error: readFrom still takes what the client sent before hanging
    // up, and recv returning 0 then ends the connection.
    bool keep = !(fd.revents & (POLLERR | POLLNVAL));
    if (keep && (fd.revents & POLLOUT)) {
        connection.lastActive = now;
        keep = connection.outbox.flush(fd.fd);
    }
    if (keep && (fd.revents & (POLLIN | POLLHUP)))
        keep = readFrom(fd.fd, connection, now);
    // Must come last, since erasing the map entry leaves `connection` dangling.
    if (!keep)
        closeConnection(fd.fd);
}

void TcpEndpoint::acceptClients(Clock::time_point now)
{
    int client;
    while ((client = m_acceptor.accept(now)) >= 0) {
        // With 32 connections open, the 33rd is accepted and closed, and the loop goes on to empty
        // the queue.
        if (m_connections.size() >= kMaxConnections) {
            ::close(client);
            continue;
        }
        int on = 1;
        // Without this the kernel may hold back a small write until the previous one is
        // acknowledged, which would blur the reply timing.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Creates the entry. The time must be set, or idleness would count from the clock's epoch.
        m_connections[client].lastActive = now;
    }
}

bool TcpEndpoint::readFrom(int fd, Connection& connection, Clock::time_point now)
{
    uint8_t chunk[kChunk];
    ssize_t got;
    while ((got = ::recv(fd, chunk, sizeof chunk, 0)) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return false;
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    connection.lastActive = now;
    // Appended, not replaced, because a request may arrive split over several reads.
    connection.input.insert(connection.input.end(), chunk, chunk + got);

    return takeMbapFrames(connection.input, [&](const MbapRequest& request) {
        Answer answer = m_dispatcher.route(m_id, request.unit, request.pdu, std::nullopt);
        if (answer.kind == Answer::Kind::DropConnection)
            return false;
        if (answer.kind != Answer::Kind::Reply)
            return true;
        // The request's transaction number goes back with the reply so that the client can match
        // the two.
        connection.outbox.schedule(encodeMbap(request.transaction, answer.unit, answer.pdu, answer.damageChecksum),
                                   now + answer.delay, answer.settleAfterSending, answer.byteGap);
        // Called straight after scheduling, so a reply without delay need not wait for onTime.
        return connection.outbox.release(fd, now, m_dispatcher);
    });
}

void TcpEndpoint::closeConnection(int fd)
{
    ::close(fd);
    m_connections.erase(fd);
}

std::optional<Clock::time_point> TcpEndpoint::idleAt(const Connection& connection) const
{
    if (connection.outbox.nextDue())
        return std::nullopt;
    return connection.lastActive + m_idleTimeout;
}

std::optional<Clock::time_point> TcpEndpoint::nextDeadline() const
{
    std::optional<Clock::time_point> deadline = m_acceptor.resumesAt();
    const auto consider = [&](std::optional<Clock::time_point> due) {
        if (due && (!deadline || *due < *deadline))
            deadline = due;
    };
    for (const auto& [fd, connection] : m_connections) {
        consider(connection.outbox.nextDue());
        consider(idleAt(connection));
    }
    return deadline;
}

void TcpEndpoint::onTime(Clock::time_point now)
{
    m_acceptor.onTime(now);
    std::vector<int> closing;
    for (auto& [fd, connection] : m_connections) {
        // With a 30 s timeout, a reply due 40 s after its request moves the idle moment to 70 s,
        // not 30 s.
        if (auto due = connection.outbox.nextDue(); due && *due <= now)
            connection.lastActive = now;  // a late reply goes out: the client's wait ends only now
        // Asked before release: while the reply is still waiting there is no idle moment, so
        // sending it cannot be followed by an idle close in the same pass.
        const auto idle = idleAt(connection);
        if (!connection.outbox.release(fd, now, m_dispatcher) || (idle && *idle <= now))
            closing.push_back(fd);
    }
    // Closed after the loop, since erasing an entry during it would invalidate its iterator.
    for (int fd : closing)
        closeConnection(fd);
}

} // namespace velkorsim
