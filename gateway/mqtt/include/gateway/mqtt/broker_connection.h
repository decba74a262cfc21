// The publisher's connection to the broker, on a thread of its own: TLS with the configured CA
// file and client certificate, the user name and the password from its file, the daemon's
// availability with "offline" as the last will, reconnecting with a growing pause while the
// broker is away. What waits in the outbox goes out whenever the connection stands; after each
// reconnect the whole retained state goes out again.
//
//   auto connection = BrokerConnection::open(config.broker, topics, outbox, log, onCommand);
//   outbox.put(...); (*connection)->flush();
#pragma once

#include <gateway/mqtt/config.h>
#include <gateway/mqtt/module_poll.h>
#include <gateway/mqtt/outbox.h>
#include <gateway/mqtt/outcome.h>
#include <gateway/mqtt/payloads.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace gateway::mqtt {

// A message that arrived on one of the set topics; runs on the connection's thread.
using CommandHandler = std::function<void(std::string_view topic, std::string_view payload)>;

struct ConnectionFacts {
    bool connected = false;
    uint64_t connects = 0;        // successful connections since the start
    std::string lastProblem;      // why the latest attempt or connection failed; empty if none
};

// The longest pause between two attempts to reach the broker.
inline constexpr std::chrono::seconds kLongestRetryPause{30};

class BrokerConnection {
public:
    // Refused at once for what waiting will not mend: an unreadable password file or TLS file.
    // A broker that does not answer yet is tried until it does.
    static Outcome<std::unique_ptr<BrokerConnection>> open(const BrokerConfig& config, const Topics& topics,
                                                           Outbox& outbox, Log log, CommandHandler onCommand);
    // Says "offline" on the availability topic and disconnects.
    ~BrokerConnection();
    BrokerConnection(const BrokerConnection&) = delete;
    BrokerConnection& operator=(const BrokerConnection&) = delete;

    // Sends what waits in the outbox, if the connection stands; otherwise it keeps waiting.
    void flush();

    ConnectionFacts facts() const;

private:
    struct Impl;
    explicit BrokerConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace gateway::mqtt
