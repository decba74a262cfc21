/*
 * Plays an Ethernet module whose settings can be recovered in two ways, through a text menu over
 * TCP or by a UDP broadcast. RecoverableModule::open binds both sockets and makes an eventfd, then
 * hands them to Module, whose one thread polls all three. Menu conversations and matching
 * broadcasts both end in store, which runs the callback and then publishes the settings under the
 * mutex to those waiting. The destructor signals the eventfd, which the conversation and its
 * closing wait also poll, and joins the thread.
 */
#include <velkorsim_ethernet/recoverable_module.h>

#include "descriptor.h"
#include "setup_menu.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace velkorsim::ethernet {

namespace {

// 8 header bytes, the last 2 bytes of the MAC and three addresses of 4 bytes: 8 + 2 + 12 = 22.
constexpr std::size_t kBroadcastSize = 22;
constexpr std::uint8_t kBroadcastHeader[8] = {0x00, 0x00, 0x00, 0x14, 0x80, 0x01, 0x00, 0x0E};
constexpr std::uint16_t kBroadcastSourcePort = 1;
// How long a module that stored its settings waits for the terminal to hang up before it restarts.
constexpr std::chrono::milliseconds kHangUpWait{2000};

Result<Descriptor> boundSocket(int type, std::uint16_t port)
{
    Descriptor socket(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Error{systemError("socket")};
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The zeroed address is INADDR_ANY, so the socket is not tied to one local address. With port
    // 0 the kernel picks a free one, which portOf can report.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
        return Error{systemError("bind port " + std::to_string(port))};
    // Only the TCP socket listens. Its backlog lets further terminals queue while the thread is
    // busy with one.
    if (type == SOCK_STREAM && ::listen(socket.get(), 4) != 0)
        return Error{systemError("listen")};
    return socket;
}

std::uint16_t portOf(const Descriptor& socket)
{
    sockaddr_in where{};
    socklen_t size = sizeof where;
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&where), &size);
    return ntohs(where.sin_port);
}

// MSG_NOSIGNAL makes a send to a terminal that has hung up return an error; otherwise SIGPIPE
// would by default end the whole process.
void sendAll(int socket, const std::string& text)
{
    ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
}

class Module final : public RecoverableModule {
public:
    Module(const RecoverableModuleOptions& options, Descriptor menu, Descriptor broadcast, Descriptor wake)
        : m_mac(options.mac), m_onRecovered(options.onRecovered), m_menu(std::move(menu)), m_broadcast(std::move(broadcast)), m_wake(std::move(wake)),
          m_thread([this] { serve(); })
    {
    }

    // The eventfd is never read, so after this write it stays readable and each later poll sees
    // it, in whichever loop the thread is. The join must finish before the members go. It must not
    // be reached from the onRecovered callback, as the thread would then join itself.
    ~Module() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake.get(), &one, sizeof one);
        m_thread.join();
    }

    std::uint16_t setupPort() const override { return portOf(m_menu); }
    std::uint16_t broadcastPort() const override { return portOf(m_broadcast); }
    // May be called while the thread runs. The menu gets the fault when a connection begins, so a
    // change reaches it with the next terminal; NeverAnswers is also checked on each receive, so
    // that one acts on an open connection too.
    void setFault(MenuFault fault) override { m_fault = fault; }

    std::optional<RecoveredSettings> settings() const override
    {
        std::lock_guard lock(m_mutex);
        return m_settings;
    }

    // Settings are never cleared once stored, so after the first recovery this returns true at
    // once and cannot be used to wait for a second. False means the time ran out with none stored.
    bool waitForRecovery(std::chrono::milliseconds timeout) const override
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_settings.has_value(); });
    }

    std::size_t broadcastsHeard() const override
    {
        std::lock_guard lock(m_mutex);
        return m_broadcasts;
    }

private:
    // One connection at a time, as the module's menu serves one terminal.
    void serve()
    {
        for (;;) {
            pollfd waiting[3] = {{m_menu.get(), POLLIN, 0}, {m_broadcast.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
            if (::poll(waiting, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Shutdown is looked at first, so waiting broadcasts or terminals do not delay it.
            if (waiting[2].revents != 0)
                return;
            if (waiting[1].revents != 0)
                takeBroadcast();
            if (waiting[0].revents != 0) {
                Descriptor connection(::accept4(m_menu.get(), nullptr, nullptr, SOCK_CLOEXEC));
                // A failed accept just goes back to polling. During a conversation nothing else is
                // served: broadcasts stay in the socket's buffer until the terminal is gone.
                if (connection.get() >= 0 && !converse(connection))
                    return;
            }
        }
    }

    // False when the module is being shut down.
    bool converse(const Descriptor& connection)
    {
        SetupMenu menu(m_mac, m_fault);
        if (m_fault != MenuFault::NeverAnswers)
            sendAll(connection.get(), menu.greeting());
        std::string typed;
        for (;;) {
            pollfd waiting[2] = {{connection.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
            if (::poll(waiting, 2, -1) < 0 && errno != EINTR)
                return false;
            if (waiting[1].revents != 0)
                return false;
            char received[256];
            const ssize_t size = ::recv(connection.get(), received, sizeof received, 0);
            // A hang-up or an error ends only this conversation. The menu is local, so anything
            // entered but not yet stored is lost with it.
            if (size <= 0)
                return true;
            // The bytes are read and dropped without an echo, and the connection stays open until
            // the terminal gives up.
            if (m_fault == MenuFault::NeverAnswers)
                continue;
            // A terminal sees what it typed: the module echoes every byte.
            ::send(connection.get(), received, static_cast<std::size_t>(size), MSG_NOSIGNAL);
            // TCP may split or join what was typed, so the text is kept across receives and the
            // menu is asked repeatedly until it has nothing more to show.
            typed.append(received, static_cast<std::size_t>(size));
            bool closing = false;
            while (auto shown = menu.take(typed, closing)) {
                sendAll(connection.get(), *shown);
                if (closing)
                    break;
            }
            if (closing) {
                // The module restarts with its new settings only once its last words are out
                // and the terminal has hung up: an address changed before that would strand
                // them on the way, and the computer would wait for a text that never comes.
                ::shutdown(connection.get(), SHUT_WR);
                if (!awaitHangUp(connection))
                    return false;
                // A menu can also close with nothing stored; the settings then stay as they were.
                if (menu.stored())
                    store(*menu.stored());
                return true;
            }
        }
    }

    // Until the terminal closes its end, for a moment at most; false when the module is being
    // shut down.
    bool awaitHangUp(const Descriptor& connection)
    {
        const auto deadline = std::chrono::steady_clock::now() + kHangUpWait;
        for (;;) {
            // The time left is worked out anew each round, so a terminal that keeps sending cannot
            // stretch the wait: after 500 ms of chatter, 1500 ms remain. Stopping at 0 also keeps
            // a negative timeout from poll, which would wait without end.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return true;
            pollfd waiting[2] = {{connection.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
            const int ready = ::poll(waiting, 2, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR)
                return true;
            if (waiting[1].revents != 0)
                return false;
            char ignored[256];
            // Late bytes are drained and ignored; only an end of stream or an error counts as
            // hanging up. Running out of time gives the same result, so the settings are stored
            // either way.
            if (waiting[0].revents != 0 && ::recv(connection.get(), ignored, sizeof ignored, 0) <= 0)
                return true;
        }
    }

    void takeBroadcast()
    {
        // Larger than the 22 bytes expected, so that a longer datagram shows a different size
        // instead of being cut to one that fits.
        std::uint8_t datagram[64];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size =
            ::recvfrom(m_broadcast.get(), datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (size < 0)
            return;
        {
            // Counted before any check, so broadcastsHeard includes datagrams meant for other
            // modules or malformed ones.
            std::lock_guard lock(m_mutex);
            ++m_broadcasts;
        }
        // The size test comes first and covers the offsets read below. Only the MAC's last two
        // bytes are compared: a module ending in 12:34 needs 0x12 at 8 and 0x34 at 9.
        if (static_cast<std::size_t>(size) != kBroadcastSize || ntohs(from.sin_port) != kBroadcastSourcePort ||
            std::memcmp(datagram, kBroadcastHeader, sizeof kBroadcastHeader) != 0 || datagram[8] != m_mac[4] ||
            datagram[9] != m_mac[5])
            return;
        RecoveredSettings settings;
        std::memcpy(settings.ip.data(), datagram + 10, 4);
        std::memcpy(settings.netmask.data(), datagram + 14, 4);
        std::memcpy(settings.gateway.data(), datagram + 18, 4);
        settings.dhcp = settings.ip == Ipv4{};
        settings.by = RecoveredBy::Broadcast;
        store(settings);
    }

    void store(const RecoveredSettings& settings)
    {
        // Called without the lock, so the callback may use settings() or broadcastsHeard() without
        // a deadlock, though it still sees the earlier settings. As it runs before they are
        // published, waitForRecovery returns for a first recovery only once the callback is done.
        if (m_onRecovered)
            m_onRecovered(settings);
        std::lock_guard lock(m_mutex);
        m_settings = settings;
        m_changed.notify_all();
    }

    Mac m_mac;
    std::function<void(const RecoveredSettings&)> m_onRecovered;
    Descriptor m_menu;
    Descriptor m_broadcast;
    Descriptor m_wake;
    // Atomic because setFault writes it from the caller's thread while the serving thread reads it
    // without the mutex.
    std::atomic<MenuFault> m_fault{MenuFault::None};

    // Guards m_settings and m_broadcasts; mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::optional<RecoveredSettings> m_settings;
    std::size_t m_broadcasts = 0;

    std::thread m_thread;  // last, so that it starts once everything it reads exists
};

} // namespace

Result<std::unique_ptr<RecoverableModule>> RecoverableModule::open(const RecoverableModuleOptions& options)
{
    auto menu = boundSocket(SOCK_STREAM, options.setupPort);
    if (!menu)
        return Error{menu.error()};
    auto broadcast = boundSocket(SOCK_DGRAM, options.broadcastPort);
    if (!broadcast)
        return Error{broadcast.error()};
    // The counter starts at 0, so the descriptor is not readable until the destructor writes to
    // it.
    Descriptor wake(::eventfd(0, EFD_CLOEXEC));
    if (wake.get() < 0)
        return Error{systemError("eventfd")};
    return std::unique_ptr<RecoverableModule>(
        new Module(options, std::move(menu.value()), std::move(broadcast.value()), std::move(wake)));
}

} // namespace velkorsim::ethernet
