#include "modbus_link.h"

#include <corvex/corvex_errors.h>

namespace corvex {
namespace {

constexpr uint32_t kReplyTimeoutUs = 1000000;
constexpr uint32_t kByteGapUs = 500000;

void setTimeLimits(modbus_t* context)
{
    modbus_set_response_timeout(context, 0, kReplyTimeoutUs - 1);
    modbus_set_byte_timeout(context, 0, kByteGapUs);
}

} // namespace

std::unique_ptr<TcpLink> TcpLink::open(const std::string& address, uint16_t port, int& error)
{
    modbus_t* context = modbus_new_tcp(address.c_str(), port);
    if (context == nullptr) {
        error = CORVEX_ERROR_OPEN;
        return nullptr;
    }
    setTimeLimits(context);  // libmodbus also bounds its connect by the response time-out
    if (modbus_connect(context) != 0) {
        modbus_free(context);
        error = CORVEX_ERROR_OPEN;
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<TcpLink>(new TcpLink(context));
}

// libmodbus sends raw requests with transaction id 0 and protocol id 0; the reply must
// carry both back, and the unit.
bool TcpLink::headerAnswers(const uint8_t* adu, uint8_t unit) const
{
    return adu[0] == 0 && adu[1] == 0 && adu[2] == 0 && adu[3] == 0 && adu[6] == unit;
}

// After a time-out or a bad reply an answer may still be on its way, so the next call
// connects afresh rather than read it as its own.
int TcpLink::prepare(size_t, size_t)
{
    if (m_connected)
        return 0;
    modbus_close(context());
    setTimeLimits(context());
    if (modbus_connect(context()) != 0)
        return CORVEX_ERROR_LINK;
    m_connected = true;
    return 0;
}

} // namespace corvex
