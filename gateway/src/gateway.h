// The gateway's network side, on one thread: Modbus TCP listeners and their clients, the
// status socket, and the order in which clients' requests go onto each line (round robin
// between the clients that have one waiting). Each line runs on a thread of its own
// (line_worker.h) and wakes this one when it has an outcome.
#pragma once

#include "config.h"
#include "line_worker.h"
#include "mbap.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace gateway {

struct Counters {
    uint64_t requests = 0;
    uint64_t answers = 0;
    uint64_t timeouts = 0;     // answered 0x0B: the module did not answer, or not fittingly
    uint64_t exceptions = 0;   // the module's own exception replies
    uint64_t unavailable = 0;  // answered 0x0A: the line was gone or handed over
};

class Gateway {
public:
    // Fails with the reason when a listener or the status socket cannot be had.
    static std::variant<std::unique_ptr<Gateway>, std::string> start(const Config& config);
    ~Gateway();

    // Serves until the signal descriptor's handler says to end, calling tick about every
    // tickEvery (the watchdog's heartbeat).
    void run(const std::function<void()>& tick, std::chrono::milliseconds tickEvery);

    // A new configuration: lines whose settings are unchanged keep their port and their
    // clients; the others are closed and opened anew. The reason when it cannot be applied,
    // in which case the old configuration stays.
    std::optional<std::string> reload(const Config& config);

    // A descriptor (a signalfd) that run() watches: when it is readable, onSignal reads it and
    // returns false to end run(), true to go on (after a reload, say).
    void setSignalDescriptor(int fd, std::function<bool()> onSignal);

    // A JSON object the status query adds as "mqtt", or an empty text when there is none.
    void setPublisherStatus(std::function<std::string()> json) { m_publisherStatus = std::move(json); }

private:
    struct Listener;
    struct Client;
    struct StatusClient;
    struct Line;

    Gateway() = default;
    std::optional<std::string> openListeners(const Config& config);
    std::optional<std::string> openStatusSocket(const std::string& path);

    void acceptClients(Listener& listener);
    void readClient(uint64_t id, Client& client);
    void dropClient(uint64_t id, const std::string& why);
    void queueRequest(Client& client, ClientRequest request);
    void answer(Client& client, const ClientRequest& request, std::span<const uint8_t> pdu);
    void flush(Client& client);

    void dispatch();
    void dispatchLine(size_t lineIndex);
    void collectOutcomes();
    void finish(Line& line, const LineOutcome& outcome);

    void acceptStatusClients();
    void readStatusClient(StatusClient& client);
    std::string statusCommand(StatusClient& client, const std::string& command);
    std::string statusJson() const;
    std::optional<size_t> lineNamed(const std::string& name) const;
    void forwardFrames();

    Config m_config;
    int m_wake = -1;
    int m_statusFd = -1;
    int m_signalFd = -1;
    std::function<bool()> m_onSignal;
    std::function<std::string()> m_publisherStatus;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::map<uint64_t, Client> m_clients;
    uint64_t m_nextClient = 1;
    std::map<int, StatusClient> m_statusClients;
    std::vector<std::unique_ptr<Line>> m_lines;
};

} // namespace gateway
