#include "modbus_link.h"

#include <corvex/corvex_errors.h>

#include <cerrno>

namespace corvex {

ModbusLink::ModbusLink(modbus_t* context) : m_context(context) {}

ModbusLink::~ModbusLink()
{
    modbus_close(m_context);
    modbus_free(m_context);
}

int errorFromModbusErrno(int error)
{
    switch (error) {
    case ETIMEDOUT:
        return CORVEX_ERROR_TIMEOUT;
    case EMBBADCRC:
    case EMBBADDATA:
    case EMBBADEXC:
    case EMBUNKEXC:
    case EMBMDATA:
    case EMBBADSLAVE:
        return CORVEX_ERROR_BAD_REPLY;
    default:
        if (error > MODBUS_ENOBASE && error <= EMBXGTAR)
            return CORVEX_ERROR_EXCEPTION;
        return CORVEX_ERROR_LINK;
    }
}

int ModbusLink::exchange(uint8_t unit, std::span<const uint8_t> request, size_t replyLength,
                         std::vector<uint8_t>& reply)
{
    reply.clear();
    if (request.empty() || request.size() > MODBUS_MAX_PDU_LENGTH)
        return CORVEX_ERROR_ARGUMENT;
    if (int error = prepare(request.size(), replyLength); error != 0)
        return error;

    uint8_t raw[MODBUS_MAX_PDU_LENGTH + 1];
    raw[0] = unit;
    std::copy(request.begin(), request.end(), raw + 1);
    modbus_set_slave(m_context, unit);
    if (modbus_send_raw_request(m_context, raw, static_cast<int>(request.size() + 1)) < 0) {
        int error = errorFromModbusErrno(errno);
        failed();
        return error;
    }
    if (unit == 0) {
        broadcastSent();
        return 0;
    }

    uint8_t adu[MODBUS_MAX_ADU_LENGTH];
    int length = modbus_receive_confirmation(m_context, adu);
    const int header = modbus_get_header_length(m_context);
    int error = 0;
    if (length < 0)
        error = errorFromModbusErrno(errno);
    else if (length <= header || !headerAnswers(adu, unit))  // libmodbus gives 0 for a foreign RTU reply
        error = CORVEX_ERROR_BAD_REPLY;
    if (error != 0) {
        failed();
        return error;
    }
    // The PDU lies between the header and the check bytes (the CRC on RTU, none on TCP).
    const int checkBytes = header == 1 ? 2 : 0;
    reply.assign(adu + header, adu + length - checkBytes);
    const bool exception = reply.size() == 2 && reply[0] == (request[0] | 0x80);
    if (exception)
        return CORVEX_ERROR_EXCEPTION;
    if (reply[0] != request[0] || reply.size() != replyLength) {
        failed();
        return CORVEX_ERROR_BAD_REPLY;
    }
    return 0;
}

} // namespace corvex
