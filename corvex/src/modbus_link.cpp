/*
 * Runs one request and its reply in the order every transport shares, leaving the framing and the
 * waiting to the derived class. An exchange is prepared, sent, and then either finished as a
 * broadcast or received and checked. A failed send or a bad or missing reply ends in failed(),
 * which a later prepare can act on. An observer, when set, is told of the request before the reply
 * is awaited, and the reply's record is built from that stored request.
 */
#include "modbus_link.h"

#include <corvex/corvex_errors.h>
#include <corvex/frame_meaning.h>

#include <unistd.h>

namespace corvex {

ModbusLink::ModbusLink(modbus_t* context, int lockDescriptor) : m_context(context), m_lockDescriptor(lockDescriptor)
{
}

ModbusLink::~ModbusLink()
{
    modbus_close(m_context);
    modbus_free(m_context);
    // The lock goes last, so that whoever gets it next does not find the port still open here.
    if (m_lockDescriptor >= 0)
        close(m_lockDescriptor);
}

int ModbusLink::exchange(uint8_t unit, std::span<const uint8_t> request, size_t replyLength,
                         std::vector<uint8_t>& reply)
{
    reply.clear();
    // Cleared before the first early return, so that a refused request cannot show the previous
    // exchange's code.
    setLastException(0);
    if (request.empty() || request.size() > MODBUS_MAX_PDU_LENGTH)
        return CORVEX_ERROR_ARGUMENT;
    if (int error = prepare(unit, request.size(), replyLength); error != 0)
        return error;
    if (observer())
        m_heard.clear();
    return carry(unit, request, replyLength, reply);
}

int ModbusLink::carry(uint8_t unit, std::span<const uint8_t> request, size_t replyLength, std::vector<uint8_t>& reply)
{
    if (int error = send(unit, request); error != 0) {
        failed();
        if (observer())
            observeRequest(unit, request, FrameOutcome::LinkFailed);
        return error;
    }
    if (observer())
        observeRequest(unit, request, FrameOutcome::Sent);
    if (unit == 0)
        return broadcastSent(request[0], replyLength);
    int result = receive(unit, request[0], replyLength, reply);
    // Tested before the length, which an exception's 2 bytes need not match: function 0x03 comes
    // back as 0x83, then the code.
    if (result == 0 && reply.size() == 2 && reply[0] == (request[0] | 0x80)) {
        result = CORVEX_ERROR_EXCEPTION;
        setLastException(reply[1]);
    } else if (result == 0 && (reply[0] != request[0] || reply.size() != replyLength))
        result = CORVEX_ERROR_BAD_REPLY;
    if (observer())
        observeReply(unit, request, result, reply);
    if (result != 0 && result != CORVEX_ERROR_EXCEPTION) {
        reply.clear();
        failed();
    }
    return result;
}

void ModbusLink::observeRequest(uint8_t unit, std::span<const uint8_t> request, FrameOutcome outcome)
{
    m_observedRequest = requestRecord(unit, request);
    m_observedRequest.time = busNow();
    m_observedRequest.bytes = wireRequest(unit, request);
    m_observedRequest.outcome = outcome;
    observer()(m_observedRequest);
}

void ModbusLink::observeReply(uint8_t unit, std::span<const uint8_t> request, int result,
                              const std::vector<uint8_t>& reply)
{
    BusRecord record = replyRecord(m_observedRequest);
    record.time = busNow();
    switch (result) {
    case 0: record.outcome = FrameOutcome::Answer; break;
    case CORVEX_ERROR_EXCEPTION:
        record.outcome = FrameOutcome::Exception;
        record.exceptionCode = reply[1];
        break;
    case CORVEX_ERROR_TIMEOUT: record.outcome = FrameOutcome::Timeout; break;
    case CORVEX_ERROR_BAD_REPLY: record.outcome = badReplyOutcome(unit, request); break;
    default: record.outcome = FrameOutcome::LinkFailed; break;
    }
    // A moved-from vector has no promised content, hence the clear that follows.
    record.bytes = std::move(m_heard);
    m_heard.clear();
    observer()(record);
}

} // namespace corvex
