// A Modbus TCP endpoint: one listening socket and its client connections, serving every
// module placed on it by unit id.
#pragma once

#include "listener.h"
#include "outbox.h"
#include "transport.h"

#include <map>
#include <memory>
#include <string>

namespace velkorsim {

class TcpEndpoint final : public Transport {
public:
    // Modules take a handful of clients at once. A client past this many is refused (its
    // connection closed at once) rather than left waiting unheard, and the process never
    // runs out of descriptors for them.
    static constexpr size_t kMaxConnections = 32;
    // A connection that neither sends nor takes anything for this long is closed, so that
    // idle clients cannot hold every place for good. Clients connect again as they would to
    // a module that closed it.
    static constexpr std::chrono::milliseconds kIdleTimeout{30000};

    static Result<std::unique_ptr<TcpEndpoint>> open(TransportId id, Dispatcher& dispatcher,
                                                     const std::string& address, uint16_t port);
    ~TcpEndpoint() override;

    const std::string& address() const { return m_address; }
    uint16_t port() const { return m_port; }
    void setIdleTimeout(std::chrono::milliseconds idle) { m_idleTimeout = idle; }

    void addPollFds(std::vector<pollfd>& fds) const override;
    void onReady(const pollfd& fd, Clock::time_point now) override;
    std::optional<Clock::time_point> nextDeadline() const override;
    void onTime(Clock::time_point now) override;

private:
    struct Connection {
        std::vector<uint8_t> input;
        Outbox outbox{true};
        Clock::time_point lastActive;
    };

    TcpEndpoint(TransportId id, Dispatcher& dispatcher, int listener, std::string address, uint16_t port);
    void acceptClients(Clock::time_point now);
    // False when the connection is to be closed.
    bool readFrom(int fd, Connection& connection, Clock::time_point now);
    bool serveInput(int fd, Connection& connection, Clock::time_point now);
    // When the connection counts as idle; none while a reply of its waits for its moment.
    std::optional<Clock::time_point> idleAt(const Connection& connection) const;
    void closeConnection(int fd);

    Acceptor m_acceptor;
    std::string m_address;
    uint16_t m_port;
    std::chrono::milliseconds m_idleTimeout = kIdleTimeout;
    std::map<int, Connection> m_connections;
};

} // namespace velkorsim
