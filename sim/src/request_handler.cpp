/*
 * Checks a Modbus request PDU, applies it to a module and builds the reply. handleRequest sorts
 * out unknown functions and PDUs under five bytes, then hands the rest to one helper per kind of
 * request. Each helper checks length and count first, then the address range where several items
 * are involved, and calls the module last, so a malformed request changes nothing. A refusal at
 * any stage becomes an exception reply. describeRequest reads the same layout for the record,
 * without judging whether the request is valid.
 */
#include "request_handler.h"

namespace velkorsim {
namespace {

enum Function : uint8_t {
    kReadCoils = 1,
    kReadDiscreteInputs = 2,
    kReadHoldingRegisters = 3,
    kReadInputRegisters = 4,
    kWriteSingleCoil = 5,
    kWriteSingleRegister = 6,
    kWriteMultipleCoils = 15,
    kWriteMultipleRegisters = 16,
};

// These limits keep the one-byte byte count from overflowing: 2000 bits or 125 registers take 250
// bytes, 1968 bits or 123 registers take 246.
constexpr uint16_t kMaxReadBits = 2000;
constexpr uint16_t kMaxReadRegisters = 125;
constexpr uint16_t kMaxWriteBits = 1968;
constexpr uint16_t kMaxWriteRegisters = 123;
// The value that switches a single coil on; 0 switches it off and anything else is refused.
constexpr uint16_t kCoilOn = 0xFF00;

bool knownFunction(uint8_t function)
{
    return (function >= kReadCoils && function <= kWriteSingleRegister) ||
           function == kWriteMultipleCoils || function == kWriteMultipleRegisters;
}

// High byte first: 0x12, 0x34 gives 0x1234. The caller makes sure that at + 1 lies inside the PDU.
uint16_t word(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void appendWord(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Adds in 32 bits so that the sum cannot wrap. Address 0xFFFF with count 1 reaches 0x10000 and
// fits; with count 2 it does not.
bool fitsAddressSpace(uint16_t address, uint16_t count)
{
    return uint32_t{address} + count <= 0x10000;
}

// Reads address and count before checking the exact size, which works because handleRequest has
// already refused PDUs under five bytes.
std::vector<uint8_t> readBits(Module& module, BitTable table, std::span<const uint8_t> pdu)
{
    uint8_t function = pdu[0];
    uint16_t address = word(pdu, 1);
    uint16_t count = word(pdu, 3);
    if (pdu.size() != 5 || count < 1 || count > kMaxReadBits)
        return exceptionReply(function, kIllegalDataValue);
    if (!fitsAddressSpace(address, count))
        return exceptionReply(function, kIllegalDataAddress);
    std::vector<bool> bits;
    if (ExceptionCode refused = module.readBits(table, address, count, bits))
        return exceptionReply(function, refused);
    // The byte count rounds up: 10 bits need (10 + 7) / 8 = 2 bytes. Unused bits of the last byte
    // stay 0.
    std::vector<uint8_t> reply{function, static_cast<uint8_t>((count + 7) / 8)};
    reply.resize(2 + reply[1], 0);
    // The first bit goes into the lowest bit of the first data byte; bit 9 lands in reply[3] as
    // bit 1.
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            reply[2 + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return reply;
}

std::vector<uint8_t> readRegisters(Module& module, RegisterTable table, std::span<const uint8_t> pdu)
{
    uint8_t function = pdu[0];
    uint16_t address = word(pdu, 1);
    uint16_t count = word(pdu, 3);
    if (pdu.size() != 5 || count < 1 || count > kMaxReadRegisters)
        return exceptionReply(function, kIllegalDataValue);
    if (!fitsAddressSpace(address, count))
        return exceptionReply(function, kIllegalDataAddress);
    std::vector<uint16_t> values;
    if (ExceptionCode refused = module.readRegisters(table, address, count, values))
        return exceptionReply(function, refused);
    std::vector<uint8_t> reply{function, static_cast<uint8_t>(2 * count)};
    for (uint16_t value : values)
        appendWord(reply, value);
    return reply;
}

// A successful single write is answered with the request itself.
std::vector<uint8_t> writeSingleCoil(Module& module, std::span<const uint8_t> pdu)
{
    uint16_t value = word(pdu, 3);
    if (pdu.size() != 5 || (value != kCoilOn && value != 0))
        return exceptionReply(pdu[0], kIllegalDataValue);
    // One address fits the address space whatever it is, so no range check comes before this.
    if (ExceptionCode refused = module.writeCoils(word(pdu, 1), {value == kCoilOn}))
        return exceptionReply(pdu[0], refused);
    return {pdu.begin(), pdu.end()};
}

std::vector<uint8_t> writeSingleRegister(Module& module, std::span<const uint8_t> pdu)
{
    if (pdu.size() != 5)
        return exceptionReply(pdu[0], kIllegalDataValue);
    const uint16_t value[1] = {word(pdu, 3)};
    if (ExceptionCode refused = module.writeRegisters(word(pdu, 1), value))
        return exceptionReply(pdu[0], refused);
    return {pdu.begin(), pdu.end()};
}

std::vector<uint8_t> writeMultipleCoils(Module& module, std::span<const uint8_t> pdu)
{
    uint16_t address = word(pdu, 1);
    uint16_t count = word(pdu, 3);
    // The size test comes first because pdu[5] exists only from six bytes on. Count, byte count
    // and length must agree: 10 coils need a byte count of 2 and a PDU of 8 bytes.
    if (pdu.size() < 6 || count < 1 || count > kMaxWriteBits || pdu[5] != (count + 7) / 8 ||
        pdu.size() != 6u + pdu[5])
        return exceptionReply(pdu[0], kIllegalDataValue);
    if (!fitsAddressSpace(address, count))
        return exceptionReply(pdu[0], kIllegalDataAddress);
    std::vector<bool> bits(count);
    // Unpacks in the order readBits packs: coil 9 comes from bit 1 of pdu[7].
    for (size_t i = 0; i < count; ++i)
        bits[i] = (pdu[6 + i / 8] >> (i % 8)) & 1;
    if (ExceptionCode refused = module.writeCoils(address, bits))
        return exceptionReply(pdu[0], refused);
    std::vector<uint8_t> reply{pdu[0]};
    appendWord(reply, address);
    appendWord(reply, count);
    return reply;
}

std::vector<uint8_t> writeMultipleRegisters(Module& module, std::span<const uint8_t> pdu)
{
    uint16_t address = word(pdu, 1);
    uint16_t count = word(pdu, 3);
    // The same agreement as for coils, at two bytes a register: 3 registers need a byte count of 6
    // and a PDU of 12 bytes.
    if (pdu.size() < 6 || count < 1 || count > kMaxWriteRegisters || pdu[5] != 2 * count ||
        pdu.size() != 6u + pdu[5])
        return exceptionReply(pdu[0], kIllegalDataValue);
    if (!fitsAddressSpace(address, count))
        return exceptionReply(pdu[0], kIllegalDataAddress);
    std::vector<uint16_t> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = word(pdu, 6 + 2 * i);
    if (ExceptionCode refused = module.writeRegisters(address, values))
        return exceptionReply(pdu[0], refused);
    // The answer repeats address and count but not the data.
    std::vector<uint8_t> reply{pdu[0]};
    appendWord(reply, address);
    appendWord(reply, count);
    return reply;
}

} // namespace

// Sets the top bit of the function code: a refused function 3 is answered as 0x83.
std::vector<uint8_t> exceptionReply(uint8_t function, uint8_t code)
{
    return {static_cast<uint8_t>(function | 0x80), code};
}

bool broadcastable(uint8_t function)
{
    return function == kWriteSingleCoil || function == kWriteSingleRegister ||
           function == kWriteMultipleCoils || function == kWriteMultipleRegisters;
}

std::optional<ServedRequest> describeRequest(std::span<const uint8_t> pdu)
{
    if (pdu.empty())
        return std::nullopt;
    ServedRequest request;
    request.function = pdu[0];
    // Without a known layout, or with too few bytes for it, the bytes after the function code are
    // recorded raw and no address or count is set.
    if (!knownFunction(pdu[0]) || pdu.size() < 5) {
        request.data.assign(pdu.begin() + 1, pdu.end());
        return request;
    }
    request.address = word(pdu, 1);
    if (pdu[0] == kWriteSingleCoil || pdu[0] == kWriteSingleRegister) {
        request.count = 1;
        request.data.assign(pdu.begin() + 3, pdu.end());
    } else {
        request.count = word(pdu, 3);
        // Index 5 holds the byte count of a multiple write, so data starts at 6. A five-byte read
        // request has none.
        if (pdu.size() > 6)
            request.data.assign(pdu.begin() + 6, pdu.end());
    }
    return request;
}

std::vector<uint8_t> handleRequest(Module& module, std::span<const uint8_t> pdu)
{
    if (pdu.empty())
        return {};
    if (!knownFunction(pdu[0]))
        return exceptionReply(pdu[0], kIllegalFunction);
    // The helpers rely on this: they read the words at 1 and 3 before their own size checks.
    if (pdu.size() < 5)
        return exceptionReply(pdu[0], kIllegalDataValue);
    switch (pdu[0]) {
    case kReadCoils: return readBits(module, BitTable::Coils, pdu);
    case kReadDiscreteInputs: return readBits(module, BitTable::DiscreteInputs, pdu);
    case kReadHoldingRegisters: return readRegisters(module, RegisterTable::Holding, pdu);
    case kReadInputRegisters: return readRegisters(module, RegisterTable::Input, pdu);
    case kWriteSingleCoil: return writeSingleCoil(module, pdu);
    case kWriteSingleRegister: return writeSingleRegister(module, pdu);
    case kWriteMultipleCoils: return writeMultipleCoils(module, pdu);
    case kWriteMultipleRegisters: return writeMultipleRegisters(module, pdu);
    }
    // knownFunction and the switch must list the same codes; one added only to knownFunction would
    // end up here.
    return exceptionReply(pdu[0], kIllegalFunction);
}

} // namespace velkorsim
