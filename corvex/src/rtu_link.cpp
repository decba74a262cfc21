#include "modbus_link.h"
#include "port_holder.h"
#include "reply_framing.h"
#include "rtu_timing.h"

#include <corvex/corvex_errors.h>
#include <corvex/frame_meaning.h>
#include <corvex/port_settings.h>
#include <portlock/port_lock.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

namespace corvex {
namespace {

constexpr uint32_t kOpeningRate = 9600;
// What the modules on a line get to act on a broadcast before the next request: nobody
// answers one, so nothing else tells when they are ready.
constexpr auto kBroadcastTurnaround = std::chrono::milliseconds(100);

} // namespace

std::unique_ptr<RtuLink> RtuLink::open(const std::string& devicePath, int& error)
{
    return openPort(devicePath, true, error);
}

std::unique_ptr<RtuLink> RtuLink::openUsb(const std::string& devicePath, int& error)
{
    return openPort(devicePath, false, error);
}

std::unique_ptr<RtuLink> RtuLink::openPort(const std::string& devicePath, bool portOffered, int& error)
{
    setPortHolderText({});
    // The suite's lock is taken before libmodbus opens and sets up the port, so that a port
    // another program drives keeps its settings.
    const int lock = ::open(devicePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lock < 0) {
        error = CORVEX_ERROR_OPEN;
        return nullptr;
    }
    if (std::optional<portlock::Holder> holder = portlock::lockPort(lock)) {
        close(lock);
        setPortHolderText(portlock::inUseText(*holder));
        error = CORVEX_ERROR_PORT_IN_USE;
        return nullptr;
    }
    modbus_t* context = modbus_new_rtu(devicePath.c_str(), kOpeningRate, 'N', 8, 1);
    if (context == nullptr || modbus_connect(context) != 0) {
        if (context != nullptr)
            modbus_free(context);
        close(lock);
        error = CORVEX_ERROR_OPEN;
        return nullptr;
    }
    // libmodbus opens the port non-blocking; every wait is a poll within the call's bounds.
    error = 0;
    return std::unique_ptr<RtuLink>(new RtuLink(context, lock, portOffered));
}

int RtuLink::commHandle() const
{
    return m_portOffered ? descriptor() : -1;
}

void RtuLink::setTurnaround(std::optional<std::chrono::microseconds> turnaround)
{
    m_turnaround = turnaround;
}

int RtuLink::prepare(uint8_t unit, size_t requestBytes, size_t replyBytes)
{
    // The port's rate may have been changed through commHandle(), so it is read each time.
    const uint32_t rate = portRate(descriptor()).value_or(kOpeningRate);
    const std::chrono::microseconds turnaround = m_turnaround.value_or(kModuleTurnaround);
    const RtuBounds bounds = rtuBounds(rate, requestBytes, replyBytes, turnaround);
    m_characterGap = bounds.characterGap;
    m_firstByteBound = bounds.firstByte;
    m_replyBound = bounds.reply;
    m_settling = rtuSettling(bounds, turnaround);
    if (m_failed) {
        waitForQuietLine(descriptor(), *m_failed, unit);
        m_failed.reset();
    }
    // Whatever came in since (a late reply, noise) must not be read as the next reply. Only
    // what came in: output still on its way (a broadcast) belongs to the line.
    tcflush(descriptor(), TCIFLUSH);
    return 0;
}

void RtuLink::failed()
{
    m_failed = FailedExchange{.unit = m_unit, .failedAt = Clock::now(), .lastHeard = m_lastHeard, .settling = m_settling};
}

int RtuLink::send(uint8_t unit, std::span<const uint8_t> request)
{
    uint8_t raw[MODBUS_MAX_PDU_LENGTH + 1];
    raw[0] = unit;
    std::copy(request.begin(), request.end(), raw + 1);
    m_unit = unit;
    // libmodbus adds the CRC and writes the frame in one go.
    const int sent = modbus_send_raw_request(context(), raw, static_cast<int>(request.size() + 1));
    m_lastHeard = Clock::now();
    return sent < 0 ? CORVEX_ERROR_LINK : 0;
}

int RtuLink::receive(uint8_t unit, uint8_t function, size_t replyLength, std::vector<uint8_t>& pdu)
{
    const Clock::time_point now = Clock::now();
    ReplyReader reader(descriptor(), now + m_replyBound, m_characterGap, now + m_firstByteBound);
    const int result = receiveFrame(reader, unit, function, replyLength, pdu);
    m_lastHeard = reader.lastByte().value_or(m_lastHeard);
    return result;
}

int RtuLink::receiveFrame(ReplyReader& reader, uint8_t unit, uint8_t function, size_t replyLength,
                          std::vector<uint8_t>& pdu)
{
    std::vector<uint8_t> frame(2);
    if (int error = reader.read(frame.data(), 2); error != 0)
        return error;
    // The function byte tells an exception's short frame from the awaited reply.
    frame.resize(rtuFrameBytes(function, frame[1], replyLength));
    if (int error = reader.read(frame.data() + 2, frame.size() - 2); error != 0)
        return error;
    if (observer())
        m_heard = frame;
    std::optional<std::vector<uint8_t>> checked = rtuPdu(frame, unit);
    if (!checked)
        return CORVEX_ERROR_BAD_REPLY;
    pdu = std::move(*checked);
    return 0;
}

std::vector<uint8_t> RtuLink::wireRequest(uint8_t unit, std::span<const uint8_t> request) const
{
    return rtuFrame(unit, request);
}

FrameOutcome RtuLink::badReplyOutcome(uint8_t unit, std::span<const uint8_t> request) const
{
    return judgeRtuReply(m_heard, unit, request).outcome;
}

// tcdrain alone has no time limit, and a port whose output is held (hardware flow control)
// would hold the call; the driver's queue is watched within the call's bound instead. Once
// it is empty only the UART's own few bytes are left, and the kernel bounds that wait.
int RtuLink::broadcastSent(uint8_t, size_t)
{
    const Clock::time_point deadline = Clock::now() + m_replyBound;
    int queued = 0;
    while (ioctl(descriptor(), TIOCOUTQ, &queued) == 0 && queued > 0) {
        if (Clock::now() >= deadline)
            return CORVEX_ERROR_LINK;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tcdrain(descriptor());
    std::this_thread::sleep_for(kBroadcastTurnaround);
    return 0;
}

} // namespace corvex
