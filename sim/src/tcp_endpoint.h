// A Modbus TCP endpoint: one listening socket and its client connections, serving every
// module placed on it by unit id.
#pragma once

#include "outbox.h"
#include "transport.h"

#include <map>
#include <memory>
#include <string>

namespace velkorsim {

class TcpEndpoint final : public Transport {
public:
    static Result<std::unique_ptr<TcpEndpoint>> open(TransportId id, Dispatcher& dispatcher,
                                                     const std::string& address, uint16_t port);
    ~TcpEndpoint() override;

    const std::string& address() const { return m_address; }
    uint16_t port() const { return m_port; }

    void addPollFds(std::vector<pollfd>& fds) const override;
    void onReady(const pollfd& fd, Clock::time_point now) override;
    std::optional<Clock::time_point> nextDeadline() const override;
    void onTime(Clock::time_point now) override;

private:
    struct Connection {
        std::vector<uint8_t> input;
        Outbox outbox{true};
    };

    TcpEndpoint(TransportId id, Dispatcher& dispatcher, int listener, std::string address, uint16_t port);
    void acceptClients();
    // False when the connection is to be closed.
    bool readFrom(int fd, Connection& connection, Clock::time_point now);
    void closeConnection(int fd);

    int m_listener;
    std::string m_address;
    uint16_t m_port;
    std::map<int, Connection> m_connections;
};

} // namespace velkorsim
