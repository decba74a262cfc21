/*
 * Runs the gateway around one poll loop, with a LineWorker for each serial line. Bytes from a TCP
 * client become requests in that client's queue; dispatch hands a line's worker one job at a time,
 * and finish turns the worker's outcome into the reply. Status clients send text commands over a
 * Unix socket and may watch a line's frames. The workers are given the eventfd m_wake, which the
 * loop polls along with the sockets. m_lines and m_config.lines must keep the same order, because
 * a line is found by its index in both.
 */
#include "gateway.h"

#include <corvex/bus_record_text.h>
#include <corvex/corvex_errors.h>
#include <corvex/rtu_port.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

namespace gateway {
namespace {

// What a client may have unsent before it counts as not reading its replies.
constexpr size_t kMostUnsent = 64 * 1024;
// A watcher of the status socket gets this much ahead of it before it is let go.
constexpr size_t kMostUnsentToWatcher = 1024 * 1024;
constexpr size_t kLongestStatusCommand = 256;

// Reads errno, so call it before close or anything else that can change it.
std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

std::string addressText(const ListenAddress& address)
{
    return address.address + ":" + std::to_string(address.port);
}

std::variant<int, std::string> listenOn(const ListenAddress& address)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errnoText("socket");
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(address.port);
    inet_pton(AF_INET, address.address.c_str(), &where.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || listen(fd, SOMAXCONN) != 0) {
        const std::string reason = errnoText("cannot listen on " + addressText(address));
        close(fd);
        return reason;
    }
    return fd;
}

std::string peerText(const sockaddr_in& peer)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

// Quotes and backslashes are escaped and control characters below 0x20 dropped, as a JSON string
// may hold none of them bare: a"b comes out as "a\"b".
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out + "\"";
}

void countersJson(std::ostringstream& out, const Counters& counters)
{
    out << "\"requests\":" << counters.requests << ",\"answers\":" << counters.answers
        << ",\"timeouts\":" << counters.timeouts << ",\"exceptions\":" << counters.exceptions
        << ",\"unavailable\":" << counters.unavailable;
}

} // namespace

// Held by unique_ptr, because a Client keeps a pointer to its listener while the vector around it
// is rebuilt. The address and lineName together identify it when openListeners looks for one to
// keep.
struct Gateway::Listener {
    int fd = -1;
    ListenAddress address;
    std::string lineName;  // empty: the shared port, whose unit IDs say the line
};

// One TCP connection. A request that wants a reply moves from the head of the queue to inFlight,
// and the next one waits until finish or reload clears that.
struct Gateway::Client {
    struct Queued {
        ClientRequest request;
        // Points at an object owned by m_lines, so reload must remove the entry before the line is
        // destroyed.
        Line* line = nullptr;
    };

    int fd = -1;
    std::string peer;
    const Listener* listener = nullptr;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    std::deque<Queued> queue;
    // The request on a line now: the client's next waits for its outcome.
    std::optional<Queued> inFlight;
    Counters counters;
};

struct Gateway::StatusClient {
    int fd = -1;
    std::string in;
    std::string out;
    Line* watching = nullptr;
    bool json = false;  // the frames it watches as JSON objects, otherwise as text lines
};

// One serial line and what the loop keeps about it. Entry i of m_lines belongs to entry i of
// m_config.lines, and queueRequest relies on that.
struct Gateway::Line {
    std::unique_ptr<LineWorker> worker;
    // As last told to the journal.
    LineState told = LineState::Opening;
    // True from handing the worker a job until finish takes its outcome, so the worker is given
    // one job at a time.
    bool busy = false;
    // The id of the client served last, where the round robin goes on. That client may be gone by
    // then: upper_bound needs no entry with that id.
    uint64_t lastClient = 0;
    std::deque<LineJob> broadcasts;
    Counters counters;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
};

// Sockets come first and workers last, so a failure to listen happens before any LineWorker
// exists. On an early return the unique_ptr runs the destructor, which closes the descriptors
// already stored.
std::variant<std::unique_ptr<Gateway>, std::string> Gateway::start(const Config& config)
{
    std::unique_ptr<Gateway> gateway(new Gateway());
    gateway->m_config = config;
    gateway->m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (gateway->m_wake < 0)
        return errnoText("eventfd");
    if (std::optional<std::string> failed = gateway->openListeners(config))
        return *failed;
    if (std::optional<std::string> failed = gateway->openStatusSocket(config.statusSocket))
        return *failed;
    for (const LineConfig& line : config.lines) {
        auto added = std::make_unique<Line>();
        added->worker = std::make_unique<LineWorker>(line, gateway->m_wake);
        gateway->m_lines.push_back(std::move(added));
    }
    return gateway;
}

Gateway::~Gateway()
{
    for (auto& [id, client] : m_clients)
        close(client.fd);
    for (auto& [fd, client] : m_statusClients)
        close(fd);
    for (auto& listener : m_listeners)
        close(listener->fd);
    if (m_statusFd >= 0) {
        close(m_statusFd);
        unlink(m_config.statusSocket.c_str());
    }
    // The workers were given m_wake, so they are destroyed before it is closed.
    m_lines.clear();
    if (m_wake >= 0)
        close(m_wake);
}

// Brings m_listeners in line with the configuration, at start and on reload. Listeners with an
// unchanged address and line name are kept along with their clients. The new ones are all opened
// before an old one is closed, so that a failure can put back what was there.
std::optional<std::string> Gateway::openListeners(const Config& config)
{
    std::vector<Listener> wanted;
    if (config.listen)
        wanted.push_back({-1, *config.listen, {}});
    for (const LineConfig& line : config.lines)
        if (line.listen)
            wanted.push_back({-1, *line.listen, line.name});
    std::vector<std::unique_ptr<Listener>> kept;
    std::vector<std::unique_ptr<Listener>> opened;
    for (Listener& want : wanted) {
        auto same = std::find_if(m_listeners.begin(), m_listeners.end(), [&](const auto& listener) {
            return listener && listener->address == want.address && listener->lineName == want.lineName;
        });
        // Moving the match out leaves a null in m_listeners. What is still non-null after this
        // loop is no longer wanted.
        if (same != m_listeners.end()) {
            kept.push_back(std::move(*same));
            continue;
        }
        std::variant<int, std::string> fd = listenOn(want.address);
        if (const auto* failed = std::get_if<std::string>(&fd)) {
            for (auto& listener : opened)
                close(listener->fd);
            for (auto& listener : kept)
                m_listeners.push_back(std::move(listener));
            std::erase(m_listeners, nullptr);
            return *failed;
        }
        want.fd = std::get<int>(fd);
        opened.push_back(std::make_unique<Listener>(want));
    }
    // Listeners no longer wanted take their clients with them.
    for (auto& listener : m_listeners) {
        if (!listener)
            continue;
        // Ids are collected first because dropClient erases from m_clients, which would invalidate
        // the iterator of the loop.
        std::vector<uint64_t> theirs;
        for (const auto& [id, client] : m_clients)
            if (client.listener == listener.get())
                theirs.push_back(id);
        for (uint64_t id : theirs)
            dropClient(id, "its port is no longer configured");
        close(listener->fd);
    }
    m_listeners = std::move(kept);
    for (auto& listener : opened)
        m_listeners.push_back(std::move(listener));
    return std::nullopt;
}

std::optional<std::string> Gateway::openStatusSocket(const std::string& path)
{
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (path.size() >= sizeof where.sun_path)
        return "the status socket path is too long: " + path;
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errnoText("socket");
    // A socket left by a daemon that did not end cleanly would keep this one from binding.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || listen(fd, 16) != 0) {
        const std::string reason = errnoText("cannot make the status socket " + path);
        close(fd);
        return reason;
    }
    // Its commands hand lines over: for the daemon's user and group only.
    chmod(path.c_str(), 0660);
    m_statusFd = fd;
    return std::nullopt;
}

void Gateway::setSignalDescriptor(int fd, std::function<bool()> onSignal)
{
    m_signalFd = fd;
    m_onSignal = std::move(onSignal);
}

// Each turn rebuilds the poll list from the current state, handles what is ready, then moves work
// on. tick runs inside the loop, no sooner than tickEvery after the last one, so a slow tick holds
// up the clients.
void Gateway::run(const std::function<void()>& tick, std::chrono::milliseconds tickEvery)
{
    enum class Kind { Wake, Signal, Status, Listener, Client, StatusClient };
    // sources[i] describes fds[i]. It holds an id and not a pointer, because an earlier event of
    // the same turn may drop the client it stands for.
    struct Source {
        Kind kind;
        uint64_t id;
    };
    std::vector<pollfd> fds;
    std::vector<Source> sources;
    auto lastTick = std::chrono::steady_clock::now();
    for (;;) {
        fds.clear();
        sources.clear();
        auto add = [&](int fd, short events, Kind kind, uint64_t id) {
            fds.push_back({fd, events, 0});
            sources.push_back({kind, id});
        };
        add(m_wake, POLLIN, Kind::Wake, 0);
        if (m_signalFd >= 0)
            add(m_signalFd, POLLIN, Kind::Signal, 0);
        add(m_statusFd, POLLIN, Kind::Status, 0);
        // At the limit the listeners are left out: a waiting connection would otherwise end every
        // poll at once while nobody accepts it. It stays in the backlog until a client leaves.
        for (size_t index = 0; index < m_listeners.size(); ++index)
            if (m_clients.size() < m_config.maxClients)
                add(m_listeners[index]->fd, POLLIN, Kind::Listener, index);
        // POLLOUT is asked for only with bytes unsent, since an idle socket is nearly always
        // writable and the loop would spin.
        for (const auto& [id, client] : m_clients)
            add(client.fd, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), Kind::Client, id);
        for (const auto& [fd, client] : m_statusClients)
            add(fd, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), Kind::StatusClient,
                static_cast<uint64_t>(fd));

        // The timeout lets the steps below run about every tickEvery even when nothing arrives. A
        // signal that interrupts poll is no error: the event loop is skipped and the turn goes on.
        const int polled = poll(fds.data(), fds.size(), static_cast<int>(tickEvery.count()));
        if (polled < 0 && errno != EINTR) {
            std::cerr << errnoText("corvex-gateway: poll") << "\n";
            return;
        }
        for (size_t index = 0; polled > 0 && index < fds.size(); ++index) {
            if (fds[index].revents == 0)
                continue;
            const Source source = sources[index];
            switch (source.kind) {
            case Kind::Wake: {
                // Reading sets the eventfd's counter back to 0, so many wakes end in one turn;
                // left unread, it would make every poll return at once.
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = read(m_wake, &count, sizeof count);
                break;
            }
            case Kind::Signal:
                if (!m_onSignal())
                    return;
                break;
            case Kind::Status: acceptStatusClients(); break;
            case Kind::Listener:
                // The signal callback may have changed the list earlier in this turn. If the index
                // now means another listener, its non-blocking accept takes whatever waits there.
                if (source.id < m_listeners.size())
                    acceptClients(*m_listeners[source.id]);
                break;
            case Kind::Client:
                if (auto found = m_clients.find(source.id); found != m_clients.end()) {
                    if ((fds[index].revents & POLLOUT) != 0)
                        flush(found->second);
                    if ((fds[index].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && m_clients.count(source.id))
                        readClient(source.id, found->second);
                }
                break;
            case Kind::StatusClient:
                // readStatusClient serves POLLOUT as well: when its recv finds nothing to read, it
                // still goes on to send what is left.
                if (auto found = m_statusClients.find(static_cast<int>(source.id)); found != m_statusClients.end())
                    readStatusClient(found->second);
                break;
            }
        }
        // Outcomes come first because they free lines, which dispatch can then give their next job
        // in the same turn.
        collectOutcomes();
        dispatch();
        forwardFrames();
        if (std::chrono::steady_clock::now() - lastTick >= tickEvery) {
            lastTick = std::chrono::steady_clock::now();
            tick();
        }
    }
}

void Gateway::acceptClients(Listener& listener)
{
    while (m_clients.size() < m_config.maxClients) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Client client;
        client.fd = fd;
        client.peer = peerText(peer);
        client.listener = &listener;
        // Ids come from a growing counter, so an outcome for a dropped client cannot reach a newer
        // one, as it could if descriptors were the keys.
        m_clients.emplace(m_nextClient++, std::move(client));
    }
}

// Takes at most 4096 bytes a turn, so one busy client cannot keep the loop; poll reports the rest
// again. The client reference stays good while requests are queued, as neither queueRequest nor
// flush erases a client.
void Gateway::readClient(uint64_t id, Client& client)
{
    uint8_t chunk[4096];
    const ssize_t got = recv(client.fd, chunk, sizeof chunk, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        dropClient(id, "");
        return;
    }
    if (got < 0)
        return;
    client.in.insert(client.in.end(), chunk, chunk + got);
    auto taken = takeRequests(client.in);
    if (const auto* garbage = std::get_if<std::string>(&taken)) {
        dropClient(id, *garbage);
        return;
    }
    for (ClientRequest& request : std::get<std::vector<ClientRequest>>(taken))
        queueRequest(client, std::move(request));
}

void Gateway::dropClient(uint64_t id, const std::string& why)
{
    auto found = m_clients.find(id);
    if (found == m_clients.end())
        return;
    if (!why.empty())
        std::cerr << "corvex-gateway: client " << found->second.peer << " dropped: " << why << "\n";
    close(found->second.fd);
    // A request of its still on a line is finished there; its reply then finds nobody.
    m_clients.erase(found);
}

// Finds the request's line, then either queues it or refuses it at once. A listener with a line
// name sends every unit ID there; on the shared port the unit decides, and unit 0, the broadcast,
// finds no line.
void Gateway::queueRequest(Client& client, ClientRequest request)
{
    ++client.counters.requests;
    Line* line = nullptr;
    const std::string& lineName = client.listener->lineName;
    const LineConfig* config = nullptr;
    if (!lineName.empty()) {
        config = &*std::find_if(m_config.lines.begin(), m_config.lines.end(),
                                [&](const LineConfig& candidate) { return candidate.name == lineName; });
    } else if (request.unit != 0) {
        config = lineForUnit(m_config, request.unit);
    }
    if (config != nullptr)
        line = m_lines[static_cast<size_t>(config - m_config.lines.data())].get();
    if (line == nullptr) {
        // No line has that unit on the shared port, and a broadcast there has no one line.
        ++client.counters.unavailable;
        if (request.unit != 0)
            answer(client, request, exceptionPdu(request.pdu[0], kPathUnavailable));
        return;
    }
    ++line->counters.requests;
    if (!corvex::RtuPort::carries(request.pdu)) {
        ++client.counters.exceptions;
        ++line->counters.exceptions;
        answer(client, request, exceptionPdu(request.pdu[0], kIllegalFunction));
        return;
    }
    // The request on the line counts too. With a depth of 16, one in flight and 15 queued, the
    // next is refused.
    if (client.queue.size() + (client.inFlight ? 1 : 0) >= m_config.queueDepth) {
        ++client.counters.exceptions;
        answer(client, request, exceptionPdu(request.pdu[0], kServerBusy));
        return;
    }
    client.queue.push_back({std::move(request), line});
}

void Gateway::answer(Client& client, const ClientRequest& request, std::span<const uint8_t> pdu)
{
    std::vector<uint8_t> frame = mbapFrame(request.transaction, request.unit, pdu);
    client.out.insert(client.out.end(), frame.begin(), frame.end());
    flush(client);
}

// Sends what the socket takes now; the rest waits in client.out for POLLOUT. MSG_NOSIGNAL makes a
// closed connection an error of send instead of a SIGPIPE, which by default would end the process.
void Gateway::flush(Client& client)
{
    while (!client.out.empty()) {
        const ssize_t sent = send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        client.out.erase(client.out.begin(), client.out.begin() + sent);
    }
    // Dropping is left to the next read, which finds the connection's end or its excess.
    if (client.out.size() > kMostUnsent)
        shutdown(client.fd, SHUT_RDWR);
}

void Gateway::dispatch()
{
    for (size_t index = 0; index < m_lines.size(); ++index)
        dispatchLine(index);
}

// Reports a change of state, empties the client queues of what need not wait, then gives a free
// line one job. Only the head of a queue is looked at, so requests leave it in the order they
// came.
void Gateway::dispatchLine(size_t lineIndex)
{
    Line& line = *m_lines[lineIndex];
    const LineState state = line.worker->state();
    if (state != line.told) {
        const std::string reason = line.worker->stateReason();
        std::cerr << "corvex-gateway: line " << line.worker->config().name << " (" << line.worker->config().device
                  << ") " << lineStateName(state) << (reason.empty() ? "" : ": " + reason) << "\n";
        line.told = state;
    }
    const bool open = state == LineState::Open;
    // While the port is first being opened, requests wait for it.
    if (state == LineState::Opening)
        return;
    // Broadcasts go on the line as they come (nobody waits for them); requests of a line
    // that is gone or handed over are refused at once rather than held.
    for (auto& [id, client] : m_clients) {
        // For an open line this takes the leading broadcasts: of units 0, 5, 0 the first goes, 5
        // stops the loop, and the last waits until 5 is answered. For a line that is not open, it
        // refuses one request after another until the head belongs to a different line.
        while (!client.inFlight && !client.queue.empty() && client.queue.front().line == &line) {
            Client::Queued& head = client.queue.front();
            if (open && head.request.unit != 0)
                break;
            if (open)
                line.broadcasts.push_back({id, head.request.transaction, 0, head.request.pdu});
            else {
                ++client.counters.unavailable;
                ++line.counters.unavailable;
                if (head.request.unit != 0)
                    answer(client, head.request, exceptionPdu(head.request.pdu[0], kPathUnavailable));
            }
            client.queue.pop_front();
        }
    }
    if (!open)
        line.broadcasts.clear();
    if (!open || line.busy)
        return;
    if (!line.broadcasts.empty()) {
        line.busy = true;
        line.worker->hand(std::move(line.broadcasts.front()));
        line.broadcasts.pop_front();
        return;
    }
    // Round robin: the next client after the one served last that has a request waiting.
    auto ready = [&](const Client& client) {
        return !client.inFlight && !client.queue.empty() && client.queue.front().line == &line;
    };
    // With clients 3, 7 and 9 and 7 served last, this looks at 9 and the search below at 3 and
    // then 7, so 7 comes again only if no other is ready.
    auto next = std::find_if(m_clients.upper_bound(line.lastClient), m_clients.end(),
                             [&](const auto& entry) { return ready(entry.second); });
    if (next == m_clients.end())
        next = std::find_if(m_clients.begin(), m_clients.upper_bound(line.lastClient),
                            [&](const auto& entry) { return ready(entry.second); });
    // The second search ends at upper_bound, so finding nothing gives that entry, which may be a
    // real client with nothing ready. That is why ready is asked once more.
    if (next == m_clients.end() || !ready(next->second))
        return;
    Client& client = next->second;
    line.lastClient = next->first;
    // Kept until the outcome comes, for finish needs its transaction and unit for the reply.
    client.inFlight = std::move(client.queue.front());
    client.queue.pop_front();
    line.busy = true;
    const ClientRequest& request = client.inFlight->request;
    line.worker->hand({next->first, request.transaction, request.unit, request.pdu});
}

void Gateway::collectOutcomes()
{
    for (auto& line : m_lines)
        for (const LineOutcome& outcome : line->worker->takeOutcomes())
            finish(*line, outcome);
}

// Frees the line, counts the outcome and answers the client. Timeouts and bad replies share one
// counter and one exception code; with CORVEX_ERROR_EXCEPTION the worker's reply goes on
// unchanged. A broadcast has no reply and ends after freeing the line.
void Gateway::finish(Line& line, const LineOutcome& outcome)
{
    line.busy = false;
    if (outcome.job.unit == 0)
        return;
    std::vector<uint8_t> pdu = outcome.reply;
    // A pointer to member, so that the same counter rises for the line and for the client. The
    // line's rises even when the client has left.
    uint64_t Counters::*counted = &Counters::answers;
    if (outcome.result == CORVEX_ERROR_EXCEPTION)
        counted = &Counters::exceptions;
    else if (outcome.result == CORVEX_ERROR_TIMEOUT || outcome.result == CORVEX_ERROR_BAD_REPLY) {
        counted = &Counters::timeouts;
        pdu = exceptionPdu(outcome.job.pdu[0], kTargetFailedToRespond);
    } else if (outcome.result != 0) {
        counted = &Counters::unavailable;
        pdu = exceptionPdu(outcome.job.pdu[0], kPathUnavailable);
    }
    ++(line.counters.*counted);
    auto found = m_clients.find(outcome.job.client);
    if (found == m_clients.end() || !found->second.inFlight)
        return;
    Client& client = found->second;
    ++(client.counters.*counted);
    const ClientRequest request = std::move(client.inFlight->request);
    client.inFlight.reset();
    answer(client, request, pdu);
}

void Gateway::acceptStatusClients()
{
    for (;;) {
        const int fd = accept4(m_statusFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        m_statusClients[fd].fd = fd;
    }
}

void Gateway::readStatusClient(StatusClient& client)
{
    const int fd = client.fd;
    char chunk[1024];
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        close(fd);
        m_statusClients.erase(fd);
        return;
    }
    if (got > 0)
        client.in.append(chunk, static_cast<size_t>(got));
    // One read may bring several commands or a part of one; the part stays in client.in for the
    // next read.
    for (size_t end; (end = client.in.find('\n')) != std::string::npos;) {
        std::string command = client.in.substr(0, end);
        client.in.erase(0, end + 1);
        if (!command.empty() && command.back() == '\r')
            command.pop_back();
        client.out += statusCommand(client, command);
    }
    if (client.in.size() > kLongestStatusCommand) {
        close(fd);
        m_statusClients.erase(fd);
        return;
    }
    const ssize_t sent = send(fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
    if (sent > 0)
        client.out.erase(0, static_cast<size_t>(sent));
}

std::optional<size_t> Gateway::lineNamed(const std::string& name) const
{
    for (size_t index = 0; index < m_lines.size(); ++index)
        if (m_lines[index]->worker->config().name == name)
            return index;
    return std::nullopt;
}

std::string Gateway::statusCommand(StatusClient& client, const std::string& command)
{
    std::istringstream words(command);
    // Missing words stay empty, and more catches a fourth. "watch hall json" fills the first
    // three; "release hall json" is refused, as only watch takes a format.
    std::string verb, argument, format, more;
    words >> verb >> argument >> format >> more;
    if (verb == "status" && argument.empty())
        return statusJson() + "\n";
    const bool formatFits = format.empty() || (verb == "watch" && (format == "json" || format == "text"));
    if ((verb != "release" && verb != "take" && verb != "watch") || argument.empty() || !formatFits || !more.empty())
        return "error: unknown command \"" + command +
               "\" (status, release LINE, take LINE, watch LINE [text|json])\n";
    const std::optional<size_t> index = lineNamed(argument);
    if (!index)
        return "error: no line \"" + argument + "\"\n";
    Line& line = *m_lines[*index];
    if (verb == "release")
        line.worker->release();
    else if (verb == "take")
        line.worker->take();
    else {
        // A client watches one line at a time: a second watch replaces the first.
        client.watching = &line;
        client.json = format == "json";
        line.worker->setWatched(true);
    }
    return "ok\n";
}

// Takes each line's frames every turn and works out afresh whether anyone watches it. So a watcher
// that left or changed lines needs no step of its own to turn setWatched off.
void Gateway::forwardFrames()
{
    for (auto& line : m_lines) {
        std::vector<corvex::BusRecord> frames = line->worker->takeFrames();
        bool watched = false;
        for (auto& [fd, client] : m_statusClients) {
            if (client.watching != line.get())
                continue;
            watched = true;
            for (const corvex::BusRecord& frame : frames)
                client.out += (client.json ? corvex::recordJson(frame) : corvex::recordLine(frame)) + "\n";
            // Only shut down here: readStatusClient then sees the end and erases the entry.
            // Erasing it at this point would break the loop over the map.
            if (client.out.size() > kMostUnsentToWatcher)
                shutdown(fd, SHUT_RDWR);
            const ssize_t sent = send(fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
            if (sent > 0)
                client.out.erase(0, static_cast<size_t>(sent));
        }
        line->worker->setWatched(watched);
    }
}

std::string Gateway::statusJson() const
{
    std::ostringstream out;
    out << "{\"lines\":[";
    const auto now = std::chrono::steady_clock::now();
    for (size_t index = 0; index < m_lines.size(); ++index) {
        const Line& line = *m_lines[index];
        const LineConfig& config = line.worker->config();
        // Counts the broadcasts not yet handed over and the queued requests, not the job on the
        // line; a client's own queue_depth below does include its request in flight.
        size_t waiting = line.broadcasts.size();
        for (const auto& [id, client] : m_clients)
            waiting += static_cast<size_t>(std::count_if(client.queue.begin(), client.queue.end(),
                                                         [&](const auto& queued) { return queued.line == &line; }));
        // 30 busy seconds in 120 since the line was set up give a busy_fraction of 0.25. A line
        // kept by reload keeps its start time too.
        const double busy = std::chrono::duration<double>(line.worker->busyTime()).count();
        const double up = std::chrono::duration<double>(now - line.since).count();
        out << (index ? "," : "") << "{\"name\":" << jsonString(config.name) << ",\"device\":" << jsonString(config.device)
            << ",\"state\":\"" << lineStateName(line.worker->state()) << "\",\"reason\":"
            << jsonString(line.worker->stateReason()) << ",";
        countersJson(out, line.counters);
        out << ",\"queue_depth\":" << waiting << ",\"busy_seconds\":" << busy << ",\"busy_fraction\":"
            << (up > 0 ? busy / up : 0.0) << "}";
    }
    out << "],\"clients\":[";
    bool first = true;
    for (const auto& [id, client] : m_clients) {
        out << (first ? "" : ",") << "{\"id\":" << id << ",\"peer\":" << jsonString(client.peer) << ",";
        countersJson(out, client.counters);
        out << ",\"queue_depth\":" << client.queue.size() + (client.inFlight ? 1 : 0) << "}";
        first = false;
    }
    out << "]";
    // Inserted as it is, so the publisher's text must itself be a JSON value; an empty one leaves
    // the member out.
    if (const std::string publisher = m_publisherStatus ? m_publisherStatus() : std::string(); !publisher.empty())
        out << ",\"mqtt\":" << publisher;
    out << "}";
    return out.str();
}

// Swaps in a new configuration while the gateway runs. Pointers to a line that goes are cleared
// from the clients before the line is destroyed. A returned error does not undo the swap: the
// lines and m_config are the new ones by then.
std::optional<std::string> Gateway::reload(const Config& config)
{
    // Lines that stay as they are keep their worker, their port and their place in line.
    std::vector<std::unique_ptr<Line>> lines;
    std::vector<std::unique_ptr<Line>> gone;
    for (const LineConfig& wanted : config.lines) {
        // sameLine leaves the units out, so a line with changed units is kept; queueRequest looks
        // them up in m_config, where the new ones apply.
        auto same = std::find_if(m_lines.begin(), m_lines.end(), [&](const auto& line) {
            return line && line->worker->config().sameLine(wanted);
        });
        // The null holds the place, so the new line lands at the index its configuration has.
        if (same != m_lines.end())
            lines.push_back(std::move(*same));
        else
            lines.push_back(nullptr);
    }
    for (auto& line : m_lines)
        if (line)
            gone.push_back(std::move(line));
    // What waits for a line that goes is refused as on a line that is gone.
    for (auto& entry : m_clients) {
        Client& client = entry.second;
        for (auto& old : gone) {
            std::erase_if(client.queue, [&](const Client::Queued& queued) {
                if (queued.line != old.get())
                    return false;
                answer(client, queued.request, exceptionPdu(queued.request.pdu[0], kPathUnavailable));
                return true;
            });
            // Answered now, because the worker is about to go and its outcome will not be
            // collected any more.
            if (client.inFlight && client.inFlight->line == old.get()) {
                answer(client, client.inFlight->request, exceptionPdu(client.inFlight->request.pdu[0], kPathUnavailable));
                client.inFlight.reset();
            }
        }
    }
    for (auto& [fd, client] : m_statusClients)
        for (auto& old : gone)
            if (client.watching == old.get())
                client.watching = nullptr;
    // Their ports close before the new lines open them, which may be the same device.
    gone.clear();
    for (size_t index = 0; index < lines.size(); ++index)
        if (!lines[index]) {
            lines[index] = std::make_unique<Line>();
            lines[index]->worker = std::make_unique<LineWorker>(config.lines[index], m_wake);
        }
    m_lines = std::move(lines);
    const std::string oldSocket = m_config.statusSocket;
    m_config = config;
    std::optional<std::string> failed = openListeners(config);
    if (config.statusSocket != oldSocket) {
        close(m_statusFd);
        unlink(oldSocket.c_str());
        if (std::optional<std::string> statusFailed = openStatusSocket(config.statusSocket))
            failed = statusFailed;
    }
    return failed;
}

} // namespace gateway
