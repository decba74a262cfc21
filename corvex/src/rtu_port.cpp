/*
 * Wraps an RtuLink for callers that bring their own request PDUs. Opening also applies the port
 * settings, and a port exists only if both steps succeeded. An exchange works only for requests
 * whose reply length replyPduBytes can tell, which carries lets a caller ask beforehand.
 */
#include <corvex/rtu_port.h>

#include "modbus_link.h"

#include <corvex/corvex_errors.h>
#include <corvex/frame_meaning.h>

namespace corvex {

std::unique_ptr<RtuPort> RtuPort::open(const std::string& devicePath, const RtuPortSettings& settings, int& error)
{
    std::unique_ptr<RtuLink> link = RtuLink::open(devicePath, error);
    if (!link)
        return nullptr;
    const PortChange change{.rate = settings.rate, .parity = settings.parity, .eightDataBits = true};
    // Any result other than the requested rate refuses the port, and the link is destroyed on
    // return.
    if (changePortSettings(link->commHandle(), change) != settings.rate) {
        error = CORVEX_ERROR_OPEN;
        return nullptr;
    }
    return std::unique_ptr<RtuPort>(new RtuPort(std::move(link)));
}

RtuPort::RtuPort(std::unique_ptr<RtuLink> link) : m_link(std::move(link)) {}

RtuPort::~RtuPort() = default;

bool RtuPort::carries(std::span<const uint8_t> requestPdu)
{
    return replyPduBytes(requestPdu).has_value();
}

int RtuPort::exchange(uint8_t unit, std::span<const uint8_t> requestPdu, std::vector<uint8_t>& reply)
{
    reply.clear();
    const std::optional<size_t> replyLength = replyPduBytes(requestPdu);
    if (!replyLength)
        return CORVEX_ERROR_ARGUMENT;
    const int result = m_link->exchange(unit, requestPdu, *replyLength, reply);
    // The link gives an exception as an error and a code, so its PDU is rebuilt: function 3 with
    // code 2 becomes 0x83 0x02.
    if (result == CORVEX_ERROR_EXCEPTION)
        reply = {static_cast<uint8_t>(requestPdu[0] | 0x80), m_link->lastException()};
    return result;
}

void RtuPort::setObserver(BusObserver observer)
{
    m_link->setObserver(std::move(observer));
}

} // namespace corvex
