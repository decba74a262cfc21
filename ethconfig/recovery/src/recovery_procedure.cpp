#include "ethconfig/recovery_procedure.h"

#include "ethconfig/neighbour_table.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace ethconfig {

namespace {

namespace text = recovery_text;

class Descriptor {
public:
    explicit Descriptor(int value) : m_value(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_value >= 0)
            ::close(m_value);
    }
    int get() const { return m_value; }
    bool valid() const { return m_value >= 0; }

private:
    int m_value;
};

sockaddr_in socketAddress(const Ipv4& address, std::uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    std::memcpy(&where.sin_addr.s_addr, address.data(), 4);
    return where;
}

enum class Readiness { Ready, TimedOut, Cancelled, Failed };

// Waits for `events` on the socket for at most `limit`, looking at `cancelled` every tenth of
// a second, so that a closed window does not wait out a silent module.
Readiness waitFor(int socket, short events, std::chrono::milliseconds limit, const std::atomic<bool>& cancelled)
{
    constexpr std::chrono::milliseconds kSlice{100};
    for (auto left = limit; left.count() > 0; left -= kSlice) {
        if (cancelled)
            return Readiness::Cancelled;
        pollfd waiting{socket, events, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::min(left, kSlice).count()));
        if (ready > 0)
            return Readiness::Ready;
        if (ready < 0 && errno != EINTR)
            return Readiness::Failed;
    }
    return Readiness::TimedOut;
}

// The interface's table as it was, put back whichever way the procedure leaves: a failure, a
// cancel or an exception.
class NeighbourGuard {
public:
    NeighbourGuard(int interfaceIndex, std::vector<NeighbourEntry> saved)
        : m_interfaceIndex(interfaceIndex), m_saved(std::move(saved))
    {
    }
    NeighbourGuard(const NeighbourGuard&) = delete;
    NeighbourGuard& operator=(const NeighbourGuard&) = delete;
    ~NeighbourGuard()
    {
        if (!m_restored)
            restoreNeighbours(m_interfaceIndex, m_saved);
    }

    // Why the table could not be put back, or nothing.
    std::optional<std::string> restore()
    {
        m_restored = true;
        return restoreNeighbours(m_interfaceIndex, m_saved);
    }

private:
    int m_interfaceIndex;
    std::vector<NeighbourEntry> m_saved;
    bool m_restored = false;
};

enum class Probe { Refused, TimedOut, Accepted, Failed, NoSocket };

// A connection attempt that gives up after `limit`; the socket stays open on success.
Probe connectWithin(const Descriptor& socket, const sockaddr_in& to, std::chrono::milliseconds limit,
                    const std::atomic<bool>& cancelled)
{
    const int flags = ::fcntl(socket.get(), F_GETFL);
    ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            const Readiness ready = waitFor(socket.get(), POLLOUT, limit, cancelled);
            if (ready == Readiness::TimedOut)
                return Probe::TimedOut;
            if (ready != Readiness::Ready)
                return Probe::Failed;
            socklen_t size = sizeof error;
            ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size);
        }
    }
    ::fcntl(socket.get(), F_SETFL, flags);
    switch (error) {
    case 0: return Probe::Accepted;
    case ECONNREFUSED: return Probe::Refused;
    // Without the static entry nothing answers for the address, and the kernel gives up on it
    // before the probe's own limit: the module is as silent as one that drops the probe.
    case EHOSTUNREACH:
    case ETIMEDOUT: return Probe::TimedOut;
    default: return Probe::Failed;
    }
}

Probe connectTo(const Ipv4& address, std::uint16_t port, std::chrono::milliseconds limit,
                const std::atomic<bool>& cancelled, std::optional<Descriptor>& kept)
{
    kept.emplace(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!kept->valid())
        return Probe::NoSocket;
    return connectWithin(*kept, socketAddress(address, port), limit, cancelled);
}

class SetupMenu {
public:
    SetupMenu(const Descriptor& connection, std::chrono::milliseconds limit, const std::atomic<bool>& cancelled,
              std::vector<std::string>& messages)
        : m_connection(connection), m_limit(limit), m_cancelled(cancelled), m_messages(messages)
    {
    }

    // One receive, searched for `awaited`; a receive that times out is a receive error.
    ReplyMatch waitForText(const std::string& awaited)
    {
        char received[1024];
        const ssize_t size = receive(received, sizeof received);
        if (size < 0) {
            m_messages.emplace_back(text::kNoResponse);
            return ReplyMatch::Missing;
        }
        if (size == 0) {
            m_messages.emplace_back(text::kConnectionReset);
            return ReplyMatch::Missing;
        }
        const auto match = matchReply({received, static_cast<std::size_t>(size)}, awaited);
        if (match == ReplyMatch::Missing)
            m_messages.emplace_back(text::kNoResponse);
        return match;
    }

    // Sends the answer and takes the module's echo of it off the connection.
    void sendAndDrain(const std::string& bytes)
    {
        if (bytes.empty())
            return;
        ::send(m_connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::string echo(bytes.size(), '\0');
        receive(echo.data(), echo.size());
    }

private:
    // A receive bounded by the reply limit; -1 when it ran out or was cancelled.
    ssize_t receive(char* into, std::size_t room)
    {
        if (waitFor(m_connection.get(), POLLIN, m_limit, m_cancelled) != Readiness::Ready)
            return -1;
        return ::recv(m_connection.get(), into, room, MSG_DONTWAIT);
    }

    const Descriptor& m_connection;
    std::chrono::milliseconds m_limit;
    const std::atomic<bool>& m_cancelled;
    std::vector<std::string>& m_messages;
};

bool runSetupDialogue(const Descriptor& connection, const RecoverySettings& settings,
                      std::chrono::milliseconds limit, std::vector<std::string>& messages,
                      const std::atomic<bool>& cancelled)
{
    SetupMenu menu(connection, limit, cancelled, messages);
    for (const SetupStep& step : setupDialogue(settings)) {
        if (cancelled)
            return false;
        const ReplyMatch match = menu.waitForText(step.awaited);
        const bool found = match == ReplyMatch::Awaited || (step.acceptsZantor && match == ReplyMatch::Zantor);
        if (!found && step.mustSucceed)
            return false;
        menu.sendAndDrain(step.reply);
    }
    return true;
}

// Every failure of the broadcast is told by the message of the step that failed.
bool sendRecoveryBroadcast(const RecoveryRequest& request, const RecoveryTimeouts& timeouts,
                           std::vector<std::string>& messages)
{
    Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        messages.emplace_back(text::kNoSocket);
        return false;
    }
    const int on = 1;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        messages.emplace_back(text::kNoBroadcast);
        return false;
    }
    // Modules take the broadcast only from port 1.
    const sockaddr_in from = socketAddress(request.via.address, 1);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
        messages.emplace_back(text::kNoBind);
        return false;
    }
    std::this_thread::sleep_for(timeouts.broadcastPause);
    const auto datagram = recoveryBroadcast(request.mac, request.settings);
    const sockaddr_in to = socketAddress({255, 255, 255, 255}, kRecoveryBroadcastPort);
    const ssize_t sent =
        ::sendto(socket.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < static_cast<ssize_t>(datagram.size())) {
        messages.emplace_back(text::kShortBroadcast);
        return false;
    }
    std::this_thread::sleep_for(timeouts.broadcastPause);
    return true;
}

} // namespace

RecoveryOutcome recoverModule(const RecoveryRequest& request, const RecoveryTimeouts& timeouts,
                              const std::function<void(const std::string&)>& progress,
                              const std::atomic<bool>& cancelled)
{
    RecoveryOutcome outcome;
    const int interfaceIndex = request.via.index;
    const Ipv4 target = recoveryAddress(request.via.address);

    progress("Adding " + dottedText(target) + " for the module to the ARP table of " + request.via.name + "...");
    // A table that cannot be read could not be put back, so it is left untouched.
    auto saved = readNeighbours(interfaceIndex);
    std::optional<NeighbourGuard> guard;
    bool entryAdded = false;
    if (auto* entries = std::get_if<std::vector<NeighbourEntry>>(&saved)) {
        guard.emplace(interfaceIndex, std::move(*entries));
        // An entry left behind by a failed flush is replaced by the add, so the add is still tried.
        flushNeighbours(interfaceIndex);
        entryAdded = !addStaticNeighbour(interfaceIndex, target, request.mac);
    }
    if (!entryAdded)
        outcome.messages.emplace_back(text::kArpFailed);
    if (cancelled)
        return outcome;

    progress("Looking for the module at " + dottedText(target) + "...");
    std::optional<Descriptor> connection;
    Probe probe = connectTo(target, 1, timeouts.probe, cancelled, connection);
    connection.reset();
    // A module that takes the probe is still reached through its setup menu.
    if (probe == Probe::Refused || probe == Probe::Accepted) {
        if (cancelled)
            return outcome;
        progress("Connecting to the module's setup menu...");
        const Probe menu = connectTo(target, kSetupMenuPort, timeouts.probe, cancelled, connection);
        probe = menu == Probe::Accepted ? Probe::Accepted : menu == Probe::NoSocket ? Probe::NoSocket : Probe::Failed;
    }

    switch (probe) {
    case Probe::Accepted: {
        progress("Giving the module its new settings through its setup menu...");
        // A module that stops reading cannot hold a send up for longer than it could a reply.
        const timeval limit{static_cast<time_t>(timeouts.reply.count() / 1000),
                            static_cast<suseconds_t>(timeouts.reply.count() % 1000 * 1000)};
        ::setsockopt(connection->get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const bool done = runSetupDialogue(*connection, request.settings, timeouts.reply, outcome.messages, cancelled);
        outcome.accepted = done && entryAdded;
        outcome.throughSetupMenu = outcome.accepted;
        break;
    }
    case Probe::TimedOut:
        if (cancelled)
            return outcome;
        progress("The module did not answer at " + dottedText(target) + "; broadcasting its new settings...");
        if (sendRecoveryBroadcast(request, timeouts, outcome.messages)) {
            outcome.messages.emplace_back(text::kBroadcastSent);
            outcome.accepted = entryAdded;
        }
        break;
    case Probe::NoSocket:
        outcome.messages.emplace_back(text::kNoSocket);
        break;
    case Probe::Refused:
    case Probe::Failed:
        outcome.messages.emplace_back(text::kConnectFailed);
        break;
    }
    progress("Putting the ARP table back...");
    connection.reset();
    if (guard) {
        if (auto problem = guard->restore())
            outcome.tableNotRestored =
                "The ARP table of " + request.via.name + " could not be put back as it was: " + *problem;
    }
    return outcome;
}

} // namespace ethconfig
