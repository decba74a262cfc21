#include "modbus_link.h"

#include <corvex/corvex_errors.h>

#include <unistd.h>

namespace corvex {

ModbusLink::ModbusLink(modbus_t* context, int lockDescriptor) : m_context(context), m_lockDescriptor(lockDescriptor)
{
}

ModbusLink::~ModbusLink()
{
    modbus_close(m_context);
    modbus_free(m_context);
    if (m_lockDescriptor >= 0)
        close(m_lockDescriptor);
}

int ModbusLink::exchange(uint8_t unit, std::span<const uint8_t> request, size_t replyLength,
                         std::vector<uint8_t>& reply)
{
    reply.clear();
    if (request.empty() || request.size() > MODBUS_MAX_PDU_LENGTH)
        return CORVEX_ERROR_ARGUMENT;
    if (int error = prepare(request.size(), replyLength); error != 0)
        return error;
    if (int error = send(unit, request); error != 0) {
        failed();
        return error;
    }
    if (unit == 0)
        return broadcastSent(request[0], replyLength);
    if (int error = receive(unit, request[0], replyLength, reply); error != 0) {
        reply.clear();
        failed();
        return error;
    }
    if (reply.size() == 2 && reply[0] == (request[0] | 0x80))
        return CORVEX_ERROR_EXCEPTION;
    if (reply[0] != request[0] || reply.size() != replyLength) {
        failed();
        return CORVEX_ERROR_BAD_REPLY;
    }
    return 0;
}

} // namespace corvex
