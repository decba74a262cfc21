#include "modbus_link.h"
#include "reply_framing.h"

#include <corvex/corvex_errors.h>

#include <sys/socket.h>

#include <cerrno>

namespace corvex {
namespace {

using namespace std::chrono_literals;

// The whole reply must be in within this time of the request; connecting gives up after it too.
constexpr auto kReplyBound = 1000ms;
// How long a broadcast waits for an answer that a server or gateway may send to unit 0.
constexpr auto kBroadcastAnswerWait = 100ms;

void setConnectTimeout(modbus_t* context)
{
    modbus_set_response_timeout(context, 0, static_cast<uint32_t>(std::chrono::microseconds(kReplyBound).count() - 1));
}

} // namespace

std::unique_ptr<TcpLink> TcpLink::open(const std::string& address, uint16_t port, int& error)
{
    modbus_t* context = modbus_new_tcp(address.c_str(), port);
    if (context == nullptr) {
        error = CORVEX_ERROR_OPEN;
        return nullptr;
    }
    setConnectTimeout(context);
    if (modbus_connect(context) != 0) {
        modbus_free(context);
        error = CORVEX_ERROR_OPEN;
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<TcpLink>(new TcpLink(context));
}

// After a time-out or a bad reply an answer may still be on its way, and bytes waiting
// before a request belong to no request of ours: either way the call connects afresh
// rather than read them as its own answer.
int TcpLink::prepare(uint8_t, size_t, size_t)
{
    if (m_connected && !bytesWaiting(descriptor()))
        return 0;
    modbus_close(context());
    setConnectTimeout(context());
    if (modbus_connect(context()) != 0)
        return CORVEX_ERROR_LINK;
    m_connected = true;
    return 0;
}

// Each request carries its own transaction id, so that no reply can answer another request.
int TcpLink::send(uint8_t unit, std::span<const uint8_t> request)
{
    ++m_transaction;
    const std::vector<uint8_t> adu = wireRequest(unit, request);
    size_t sent = 0;
    while (sent < adu.size()) {
        const ssize_t done = ::send(descriptor(), adu.data() + sent, adu.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return CORVEX_ERROR_LINK;
        sent += static_cast<size_t>(done);
    }
    return 0;
}

std::vector<uint8_t> TcpLink::wireRequest(uint8_t unit, std::span<const uint8_t> request) const
{
    const size_t length = request.size() + 1;
    std::vector<uint8_t> adu;
    adu.reserve(kMbapBytes + request.size());
    adu = {static_cast<uint8_t>(m_transaction >> 8), static_cast<uint8_t>(m_transaction & 0xFF), 0, 0,
           static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF), unit};
    adu.insert(adu.end(), request.begin(), request.end());
    return adu;
}

// The header is all there is to judge by: TCP carries no checksum of its own. Only a Modbus
// header that answers this request from another unit is a wrong unit; anything else that
// came back (an HTTP error page, another protocol) is no Modbus reply at all.
FrameOutcome TcpLink::badReplyOutcome(uint8_t unit, std::span<const uint8_t>) const
{
    if (m_heard.size() < kMbapBytes)
        return FrameOutcome::BadReply;
    const uint16_t transaction = static_cast<uint16_t>(m_heard[0] << 8 | m_heard[1]);
    const bool modbusHeader = transaction == m_transaction && m_heard[2] == 0 && m_heard[3] == 0;
    return modbusHeader && m_heard[kMbapBytes - 1] != unit ? FrameOutcome::WrongUnit : FrameOutcome::BadReply;
}

int TcpLink::receive(uint8_t unit, uint8_t, size_t replyLength, std::vector<uint8_t>& pdu)
{
    return receiveBy(Clock::now() + kReplyBound, unit, replyLength, pdu);
}

// A server may answer unit 0 (it is one device, not a line of them) or stay silent. An
// answer that comes at once is read and dropped; when none came, or it was not whole, the
// connection is renewed before the next call so that nothing late is read as its answer.
int TcpLink::broadcastSent(uint8_t, size_t replyLength)
{
    std::vector<uint8_t> answer;
    if (receiveBy(Clock::now() + kBroadcastAnswerWait, 0, replyLength, answer) != 0)
        failed();
    return 0;
}

int TcpLink::receiveBy(Clock::time_point completeBy, uint8_t unit, size_t replyLength, std::vector<uint8_t>& pdu)
{
    ReplyReader reader(descriptor(), completeBy, {});
    uint8_t header[kMbapBytes];
    if (int error = reader.read(header, kMbapBytes); error != 0)
        return error;
    // A length that fits no answer fails here, without waiting for the bytes it claims.
    if (observer())
        m_heard.assign(header, header + kMbapBytes);
    const std::optional<size_t> pduBytes = mbapPduBytes(header, m_transaction, unit, replyLength);
    if (!pduBytes)
        return CORVEX_ERROR_BAD_REPLY;
    pdu.resize(*pduBytes);
    if (int error = reader.read(pdu.data(), pdu.size()); error != 0)
        return error;
    if (observer())
        m_heard.insert(m_heard.end(), pdu.begin(), pdu.end());
    // Bytes past the length the header gave mean the header does not describe the reply.
    if (bytesWaiting(descriptor()))
        return CORVEX_ERROR_BAD_REPLY;
    return 0;
}

} // namespace corvex
