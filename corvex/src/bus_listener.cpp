#include <corvex/bus_listener.h>
#include <corvex/frame_meaning.h>

#include "requests.h"

#include <algorithm>

namespace corvex {
namespace {

constexpr std::chrono::microseconds kShortestSilence{1750};
constexpr size_t kCrcBytes = 2;

std::chrono::microseconds silenceAt(uint32_t rate)
{
    // 3.5 characters of 11 bits
    const std::chrono::microseconds gap{rate == 0 ? 0 : 38'500'000 / rate};
    return std::max(gap, kShortestSilence);
}

// The length of a request, and of a reply, that starts with these bytes; nothing while a
// byte it depends on is not in yet, or for a function the library does not use.
std::optional<size_t> requestLength(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    switch (bytes[1]) {
    case kReadCoils:
    case kReadDiscreteInputs:
    case kReadHoldingRegisters:
    case kReadInputRegisters:
    case kWriteSingleCoil:
    case kWriteSingleRegister: return 8;
    case kWriteMultipleCoils:
    case kWriteMultipleRegisters:
        if (bytes.size() < 7)
            return std::nullopt;
        return 7 + bytes[6] + kCrcBytes;
    default: return std::nullopt;
    }
}

std::optional<size_t> replyLength(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    if ((bytes[1] & 0x80) != 0)
        return 5;
    switch (bytes[1]) {
    case kReadCoils:
    case kReadDiscreteInputs:
    case kReadHoldingRegisters:
    case kReadInputRegisters:
        if (bytes.size() < 3)
            return std::nullopt;
        return 3 + bytes[2] + kCrcBytes;
    case kWriteSingleCoil:
    case kWriteSingleRegister:
    case kWriteMultipleCoils:
    case kWriteMultipleRegisters: return 8;
    default: return std::nullopt;
    }
}

// Whether the frame has a good CRC and the length a request of its function has; for a
// function the library does not use, whose requests have no length to check, a good CRC.
// Function codes with the top bit set are exception replies, never requests.
bool fitsAsRequest(std::span<const uint8_t> frame)
{
    if (frame.size() < 4 || (frame[1] & 0x80) != 0 || !rtuCrcMatches(frame))
        return false;
    return requestLength(frame).value_or(frame.size()) == frame.size();
}

bool expectsReply(const BusRecord& request)
{
    return request.unit != 0;
}

} // namespace

BusListener::BusListener(uint32_t rate, BusObserver observer, BusListenerTiming timing)
    : m_observer(std::move(observer)), m_silence(timing.silence.value_or(silenceAt(rate))), m_timing(timing)
{
}

void BusListener::feed(std::span<const uint8_t> bytes, BusTime now)
{
    if (bytes.empty())
        return;
    // Bytes after a pause start a new frame: whatever was left before it is taken as it is.
    if (!m_buffer.empty() && now - m_lastByte >= frameEndingPause())
        takeFrame(m_buffer.size(), m_lastByte);
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    m_lastByte = now;
    cutFrames(now);
}

void BusListener::tick(BusTime now)
{
    if (!m_buffer.empty() && now - m_lastByte >= frameEndingPause())
        takeFrame(m_buffer.size(), m_lastByte);
    if (m_pending && now - m_pending->time >= m_timing.replyWait)
        emitTimeout(now);
}

std::optional<BusTime> BusListener::nextTick() const
{
    std::optional<BusTime> next;
    if (!m_buffer.empty())
        next = m_lastByte + frameEndingPause();
    if (m_pending) {
        const BusTime replyDue = m_pending->time + m_timing.replyWait;
        next = next ? std::min(*next, replyDue) : replyDue;
    }
    return next;
}

BusTime::duration BusListener::frameEndingPause() const
{
    // What the frame ought to be is a reply while a request waits for one, otherwise a request.
    const std::optional<size_t> expected = m_pending ? replyLength(m_buffer) : requestLength(m_buffer);
    const bool lengthUnmet = m_buffer.size() < expected.value_or(m_buffer.size()) || m_buffer.size() < 3;
    return m_silence + (lengthUnmet ? m_timing.unmetLengthWait : BusTime::duration{0});
}

std::optional<size_t> BusListener::wholeFrameLength() const
{
    for (std::optional<size_t> length : {requestLength(m_buffer), replyLength(m_buffer)})
        if (length && *length <= m_buffer.size() && rtuCrcMatches(std::span(m_buffer).first(*length)))
            return length;
    return std::nullopt;
}

void BusListener::cutFrames(BusTime now)
{
    while (std::optional<size_t> length = wholeFrameLength())
        takeFrame(*length, now);
}

void BusListener::takeFrame(size_t length, BusTime time)
{
    std::vector<uint8_t> frame(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(length));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(length));
    if (m_pending) {
        const ReplyVerdict verdict = judgeRtuReply(frame, m_pending->unit, m_pendingPdu);
        const bool answers = (verdict.outcome == FrameOutcome::Answer || verdict.outcome == FrameOutcome::Exception) &&
                             (frame != m_pending->bytes || echoInTime(time));
        // The master asking again, or asking anyone anything else: the pending request went
        // unanswered.
        if (answers || !fitsAsRequest(frame)) {
            BusRecord reply = replyRecord(*m_pending);
            reply.bytes = std::move(frame);
            reply.time = time;
            reply.outcome = verdict.outcome;
            reply.exceptionCode = verdict.exceptionCode;
            m_pending.reset();
            m_observer(reply);
            return;
        }
        emitTimeout(time);
    }
    emitRequest(std::move(frame), time);
}

// A write of one coil or register is answered with its own request, byte for byte: the same
// frame is its answer when it comes as soon as a module answers, and the master asking again
// when it comes after the master has given up waiting. Any other request repeated is asked
// again.
bool BusListener::echoInTime(BusTime time) const
{
    const bool echoed = m_pending->function == kWriteSingleCoil || m_pending->function == kWriteSingleRegister;
    return echoed && time - m_pending->time <= m_timing.echoWait;
}

void BusListener::emitRequest(std::vector<uint8_t> frame, BusTime time)
{
    const bool whole = rtuCrcMatches(frame);
    const std::span<const uint8_t> pdu =
        whole ? std::span<const uint8_t>(frame).subspan(1, frame.size() - 1 - kCrcBytes) : std::span<const uint8_t>{};
    BusRecord request = requestRecord(frame.empty() ? 0 : frame[0], pdu);
    if (!whole) {
        request.meaning = "damaged frame";
        request.outcome = FrameOutcome::BadCrc;
    }
    request.bytes = std::move(frame);
    request.time = time;
    m_observer(request);
    if (whole && expectsReply(request)) {
        m_pendingPdu.assign(pdu.begin(), pdu.end());
        m_pending = std::move(request);
    }
}

void BusListener::emitTimeout(BusTime now)
{
    BusRecord reply = replyRecord(*m_pending);
    reply.time = now;
    reply.outcome = FrameOutcome::Timeout;
    m_pending.reset();
    m_observer(reply);
}

} // namespace corvex
