/*
 * Builds Modbus request PDUs, sends them through a Link and checks what the reply says beyond its
 * framing. The public calls validate their arguments and then go through read or write, which hold
 * the shared exchange and rejection handling. A reply whose content does not fit is reported to
 * the link with replyRejected before the error is returned.
 */
#include "requests.h"

#include <corvex/corvex_errors.h>

#include <algorithm>
#include <vector>

namespace corvex {
namespace {

constexpr uint32_t kAddressSpace = 65536;

// The range must end inside the 16-bit address space: address 65535 with count 1 sums to 65536 and
// passes, with count 2 it fails. A count of zero is refused.
bool rangeFits(uint16_t address, uint16_t count, uint16_t most)
{
    return count >= 1 && count <= most && uint32_t{address} + count <= kAddressSpace;
}

void appendWord(std::vector<uint8_t>& pdu, uint16_t value)
{
    pdu.push_back(static_cast<uint8_t>(value >> 8));
    pdu.push_back(static_cast<uint8_t>(value & 0xFF));
}

std::vector<uint8_t> header(ModbusFunction function, uint16_t address, uint16_t countOrValue)
{
    std::vector<uint8_t> pdu{function};
    appendWord(pdu, address);
    appendWord(pdu, countOrValue);
    return pdu;
}

// Reads whose reply is [function, byte count, data...].
int read(Link& link, uint8_t unit, ModbusFunction function, uint16_t address, uint16_t count, size_t dataBytes,
         uint8_t* out)
{
    if (unit == 0)
        return CORVEX_ERROR_ARGUMENT;  // no module answers a broadcast
    std::vector<uint8_t> reply;
    int result = link.exchange(unit, header(function, address, count), 2 + dataBytes, reply);
    if (result < 0)
        return result;
    // The link was asked for a reply of this length, but the module's own byte count must agree
    // too before anything is copied to out. On any error the caller's buffer stays untouched.
    if (reply[1] != dataBytes) {
        link.replyRejected();
        return CORVEX_ERROR_BAD_REPLY;
    }
    std::copy(reply.begin() + 2, reply.end(), out);
    return count;
}

// Writes whose reply repeats the first five bytes of the request.
int write(Link& link, uint8_t unit, const std::vector<uint8_t>& request, uint16_t count)
{
    std::vector<uint8_t> reply;
    int result = link.exchange(unit, request, 5, reply);
    if (result < 0)
        return result;
    // A broadcast has no reply to compare, so this must come before the echo check.
    if (unit == 0)
        return 0;
    // Every request starts with the five bytes from header, so the comparison stays inside it.
    if (!std::equal(reply.begin(), reply.end(), request.begin())) {
        link.replyRejected();
        return CORVEX_ERROR_BAD_REPLY;
    }
    return count;
}

} // namespace

int readBits(Link& link, uint8_t unit, ModbusFunction function, uint16_t address, uint16_t count, uint8_t* bits)
{
    if (!rangeFits(address, count, kMaxReadBits) || bits == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    // Rounds up to whole bytes: 10 bits take (10 + 7) / 8 = 2.
    return read(link, unit, function, address, count, (count + 7u) / 8u, bits);
}

int readRegisters(Link& link, uint8_t unit, ModbusFunction function, uint16_t address, uint16_t count,
                  uint8_t* registers)
{
    if (!rangeFits(address, count, kMaxReadRegisters) || registers == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    return read(link, unit, function, address, count, 2u * count, registers);
}

int writeSingleCoil(Link& link, uint8_t unit, uint16_t address, bool on)
{
    // No range check is needed: a single item fits at any 16-bit address.
    return write(link, unit, header(kWriteSingleCoil, address, on ? 0xFF00 : 0x0000), 1);
}

int writeSingleRegister(Link& link, uint8_t unit, uint16_t address, uint16_t value)
{
    return write(link, unit, header(kWriteSingleRegister, address, value), 1);
}

int writeMultipleCoils(Link& link, uint8_t unit, uint16_t address, uint16_t count, const uint8_t* bits)
{
    if (!rangeFits(address, count, kMaxWriteBits) || bits == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    std::vector<uint8_t> request = header(kWriteMultipleCoils, address, count);
    // The insert below reads this many bytes from bits, so the caller's buffer must hold them. For
    // 10 coils that is 2 bytes, and the mask (1 << 2) - 1 = 3 then keeps bits 0 and 1 of the
    // second.
    const size_t bytes = (count + 7u) / 8u;
    request.push_back(static_cast<uint8_t>(bytes));
    request.insert(request.end(), bits, bits + bytes);
    // Bits past the count in the last byte are the caller's leftovers, not data.
    if (count % 8 != 0)
        request.back() &= static_cast<uint8_t>((1u << (count % 8)) - 1);
    return write(link, unit, request, count);
}

int writeMultipleRegisters(Link& link, uint8_t unit, uint16_t address, uint16_t count, const uint8_t* registers)
{
    if (!rangeFits(address, count, kMaxWriteRegisters) || registers == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    std::vector<uint8_t> request = header(kWriteMultipleRegisters, address, count);
    request.push_back(static_cast<uint8_t>(2u * count));
    request.insert(request.end(), registers, registers + 2u * count);
    return write(link, unit, request, count);
}

} // namespace corvex
