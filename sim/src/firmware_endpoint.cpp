/*
 * Serves one firmware updater at a time, feeding its bytes to a TransferSink and sending back the
 * answers the sink gives. onReady accepts or reads, take holds bytes back until a start frame
 * names the unit, and closeConnection hands the transfer to the dispatcher, so a transfer is
 * recorded only when its connection ends. m_connection tells the phases apart: at -1 the listener
 * is polled, otherwise the client.
 */
#include "firmware_endpoint.h"

#include "listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace velkorsim {
namespace {

constexpr int kBacklog = 4;
constexpr size_t kFrameSize = 8;

} // namespace

FirmwareEndpoint::FirmwareEndpoint(TransportId id, Dispatcher& dispatcher, TransportId modules, int listener)
    : Transport(id, dispatcher), m_modules(modules), m_acceptor(listener)
{
}

FirmwareEndpoint::~FirmwareEndpoint()
{
    // May still record a transfer, so the dispatcher has to outlive this endpoint.
    closeConnection();
    ::close(m_acceptor.listener());
}

Result<std::unique_ptr<FirmwareEndpoint>> FirmwareEndpoint::open(TransportId id, Dispatcher& dispatcher,
                                                                 TransportId modules, const std::string& address,
                                                                 uint16_t port)
{
    auto listener = listenOn(address, port, kBacklog);
    if (!listener)
        return Error{listener.error()};
    return std::unique_ptr<FirmwareEndpoint>(new FirmwareEndpoint(id, dispatcher, modules, listener->fd));
}

void FirmwareEndpoint::addPollFds(std::vector<pollfd>& fds) const
{
    // One updater at a time, as on a module: a second one waits in the backlog.
    if (m_connection >= 0)
        fds.push_back({m_connection, POLLIN, 0});
    else if (m_acceptor.accepting())
        fds.push_back({m_acceptor.listener(), POLLIN, 0});
}

void FirmwareEndpoint::onReady(const pollfd& fd, Clock::time_point now)
{
    if (fd.fd == m_acceptor.listener()) {
        m_connection = m_acceptor.accept(now);
        if (m_connection >= 0) {
            int on = 1;
            setsockopt(m_connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        return;
    }
    uint8_t chunk[1024];
    // Reads until the socket is drained; it is non-blocking from accept on, so EAGAIN ends the
    // loop.
    for (;;) {
        const ssize_t got = ::recv(m_connection, chunk, sizeof chunk, 0);
        if (got > 0) {
            take(std::span(chunk, static_cast<size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Reached when the peer closes (0 bytes) and on other errors alike.
        closeConnection();
        return;
    }
}

void FirmwareEndpoint::take(std::span<const uint8_t> bytes)
{
    if (!m_transfer) {
        m_beforeStart.insert(m_beforeStart.end(), bytes.begin(), bytes.end());
        // TCP may split the start frame: 5 bytes then 6 means the first call only stores, and the
        // second checks and feeds all 11.
        if (m_beforeStart.size() < kFrameSize)
            return;
        const std::optional<uint8_t> unit = firmware::startFrameUnit(m_beforeStart);
        if (!unit) {
            m_beforeStart.clear();  // not an updater: nothing a module would take
            return;
        }
        // The module is looked up once and held by id for the whole transfer. No Hearing is
        // passed, as TCP has no line rate to match.
        m_transfer.emplace(Transfer{m_dispatcher.moduleAt(m_modules, *unit, std::nullopt), firmware::TransferSink(*unit)});
        bytes = m_beforeStart;
    }
    const std::vector<uint8_t> answers = m_transfer->sink.feed(bytes);
    // Cleared only after feed, because bytes may be a view of this very buffer.
    m_beforeStart.clear();
    // Without a module at that unit the frames go unanswered, as on a gateway with nobody behind it.
    if (m_transfer->module && !answers.empty())
        ::send(m_connection, answers.data(), answers.size(), MSG_NOSIGNAL);
}

void FirmwareEndpoint::closeConnection()
{
    if (m_connection < 0)
        return;
    ::close(m_connection);
    m_connection = -1;
    m_beforeStart.clear();
    // The module keeps what it got, whole or not, as its latest transfer.
    if (m_transfer && m_transfer->module)
        m_dispatcher.recordFirmware(*m_transfer->module, m_transfer->sink.transfer());
    // The next connection must begin with a start frame of its own.
    m_transfer.reset();
}

} // namespace velkorsim
