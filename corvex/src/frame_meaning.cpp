/*
 * Puts Modbus requests into words, and builds and judges the RTU frames that carry them. A request
 * PDU is described by its function code, with special wording where it matches a known operation
 * on the management registers. For the reply, the CRC, unit, function, length and content are
 * checked in turn against the request that was sent. The records pair the two: a reply's record
 * takes over its request's unit, function and wording. PDUs here exclude the unit byte and the
 * CRC, while frames include both.
 */
#include <corvex/frame_meaning.h>

#include "management.h"
#include "parity_names.h"
#include "requests.h"

#include <corvex/baud_codes.h>

#include <algorithm>
#include <array>
#include <string>

namespace corvex {
namespace {

// Modbus sends words high byte first: 0x01 0x2C is 300. Both bytes must exist, so callers check
// the length first.
uint16_t wordAt(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

struct DataKind {
    ModbusFunction function;
    const char* one;
    const char* many;
};

// Single and multiple writes share their wording, so writing one register reads the same whichever
// function carries it.
constexpr std::array<DataKind, 8> kDataKinds = {{
    {kReadCoils, "read coil", "read coils"},
    {kReadDiscreteInputs, "read discrete input", "read discrete inputs"},
    {kReadHoldingRegisters, "read holding register", "read holding registers"},
    {kReadInputRegisters, "read input register", "read input registers"},
    {kWriteSingleCoil, "write coil", "write coils"},
    {kWriteSingleRegister, "write holding register", "write holding registers"},
    {kWriteMultipleCoils, "write coil", "write coils"},
    {kWriteMultipleRegisters, "write holding register", "write holding registers"},
}};

// The management block's records, read or written whole: named after what they hold.
struct ManagementBlock {
    ModbusFunction function;
    uint16_t firstRegister;
    uint16_t count;
    const char* meaning;
};

// An entry applies only when function, first register and count all match; a read of part of a
// block is described as a plain register range.
constexpr std::array<ManagementBlock, 7> kManagementBlocks = {{
    {kReadInputRegisters, management::kModuleInfo, management::kModuleInfoCount, "module information"},
    {kReadInputRegisters, management::kPioConfig, management::kPioConfigCount, "programmable-I/O configuration"},
    {kReadInputRegisters, management::kDaConfig, management::kDaConfigCount, "D/A configuration"},
    {kReadHoldingRegisters, management::kAdConfig, management::kAdConfigCount, "A/D configuration"},
    {kReadHoldingRegisters, management::kAdRanges, management::kAdRangesCount, "A/D input ranges"},
    {kWriteMultipleRegisters, management::kAdConfig, management::kAdConfigCount, "set A/D configuration"},
    {kWriteMultipleRegisters, management::kAdRanges, management::kAdRangesCount, "set A/D input ranges"},
}};

// Indexed by exception code, so the "unknown" entries must stay in place to keep the later names
// aligned: code 10 is "gateway path unavailable".
constexpr std::array<const char*, 12> kExceptionNames = {
    "unknown", "illegal function", "illegal data address", "illegal data value", "server device failure",
    "acknowledge", "server device busy", "unknown", "memory parity error", "unknown",
    "gateway path unavailable", "gateway target device failed to respond",
};

// Unit 0 is the Modbus broadcast address.
std::string whom(uint8_t unit)
{
    return unit == 0 ? " on every slave" : " of slave " + std::to_string(unit);
}

std::string lineSettings(uint16_t baudCode, uint16_t parityCode)
{
    const std::optional<uint32_t> rate = baudRateOfCode(baudCode);
    const std::string rateText = rate ? std::to_string(*rate) : "baud code " + std::to_string(baudCode);
    // Codes above kParityEven are shown as numbers, so the cast below is made only for codes in
    // the range parityName is used for.
    if (parityCode > kParityEven)
        return rateText + "/parity code " + std::to_string(parityCode);
    return rateText + "/" + std::string(scan::parityName(static_cast<PortParity>(parityCode)));
}

// The operations the library makes of single-register writes to the management block.
std::optional<std::string> managementWrite(uint32_t number, uint16_t value)
{
    // Nothing means that the write is no known operation, or that its value does not fit one;
    // dataMeaning then describes it as an ordinary register write.
    switch (number) {
    case management::kSlaveId: return "set slave ID " + std::to_string(value);
    case management::kSlaveIdReset:
        if (value == management::kSlaveIdResetKey)
            return std::string("reset slave ID to 247");
        return std::nullopt;
    case management::kPolarity:
        if (value <= 1)
            return std::string(value == 1 ? "set polarity active-low" : "set polarity active-high");
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Lowest bit of each byte first, as Modbus packs coils: byte 0x05 with a count of 4 gives "1010".
// The text is shorter than `count` when the data ends early.
std::string bitsText(std::span<const uint8_t> bits, uint16_t count)
{
    std::string text;
    for (uint16_t item = 0; item < count && item / 8u < bits.size(); ++item)
        text += (bits[item / 8u] >> (item % 8u) & 1) != 0 ? '1' : '0';
    return text;
}

// `number` is the first item's 1-based number and the end is inclusive: 3 coils from 10 read as
// "read coils 10-12".
std::string range(const DataKind& kind, uint32_t number, uint16_t count)
{
    if (count == 1)
        return std::string(kind.one) + " " + std::to_string(number);
    return std::string(kind.many) + " " + std::to_string(number) + "-" + std::to_string(number + count - 1);
}

std::string dataMeaning(const DataKind& kind, std::span<const uint8_t> pdu)
{
    // Each function in kDataKinds has at least five request bytes: the function code, a two-byte
    // address and a two-byte count or value.
    if (pdu.size() < 5)
        return std::string(kind.many) + " (malformed)";
    // Address 65535 is number 65536, which 16 bits do not hold.
    const uint32_t number = wordAt(pdu, 1) + 1u;
    // The value for the single writes, the item count for the other functions.
    const uint16_t second = wordAt(pdu, 3);
    switch (kind.function) {
    case kWriteSingleCoil:
        return range(kind, number, 1) + " = " + (second == 0xFF00 ? "on" : second == 0 ? "off" : "?");
    case kWriteSingleRegister:
        if (std::optional<std::string> management = managementWrite(number, second))
            return *management;
        return range(kind, number, 1) + " = " + std::to_string(second);
    case kWriteMultipleCoils:
        // Coil data starts at byte 6, after the byte count. The min keeps subspan within a
        // truncated PDU, which then simply shows no bits.
        return range(kind, number, second) + " = " + bitsText(pdu.subspan(std::min<size_t>(6, pdu.size())), second);
    case kWriteMultipleRegisters:
        // Two registers of data end at byte 10, hence the length test before words 6 and 8 are
        // read. Anything else falls through to the block table.
        if (number == management::kCommParams && second == management::kCommParamsCount && pdu.size() >= 10)
            return "set line settings " + lineSettings(wordAt(pdu, 6), wordAt(pdu, 8));
        break;
    default: break;
    }
    for (const ManagementBlock& block : kManagementBlocks)
        if (block.function == kind.function && block.firstRegister == number && block.count == second)
            return block.meaning;
    return range(kind, number, second);
}

} // namespace

// Accepts any PDU: an empty one and an unlisted function code get texts of their own, so there is
// a description in every case.
std::string requestMeaning(uint8_t unit, std::span<const uint8_t> pdu)
{
    if (pdu.empty())
        return "empty frame" + whom(unit);
    for (const DataKind& kind : kDataKinds)
        if (kind.function == pdu[0])
            return dataMeaning(kind, pdu) + whom(unit);
    return "function " + std::to_string(pdu[0]) + whom(unit);
}

const char* exceptionName(uint8_t code)
{
    return code < kExceptionNames.size() ? kExceptionNames[code] : "unknown";
}

// Gives the length of a normal reply, without unit and CRC. Ten coils take 2 + 17 / 8 = 4 bytes,
// three registers 2 + 6 = 8; a write's reply is 5. Nothing is returned for a short request or
// another function, where the length cannot be told from the request.
std::optional<size_t> replyPduBytes(std::span<const uint8_t> requestPdu)
{
    if (requestPdu.size() < 5)
        return std::nullopt;
    const uint16_t count = wordAt(requestPdu, 3);
    switch (requestPdu[0]) {
    case kReadCoils:
    case kReadDiscreteInputs: return 2 + (count + 7u) / 8u;
    case kReadHoldingRegisters:
    case kReadInputRegisters: return 2 + 2u * count;
    case kWriteSingleCoil:
    case kWriteSingleRegister:
    case kWriteMultipleCoils:
    case kWriteMultipleRegisters: return 5;
    default: return std::nullopt;
    }
}

// Polynomial 0xA001 (reflected 0x8005), starting at 0xFFFF.
uint16_t rtuCrc(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        // Bits are taken lowest first, which is why the register shifts right and the reflected
        // polynomial is used.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

std::vector<uint8_t> rtuFrame(uint8_t unit, std::span<const uint8_t> pdu)
{
    std::vector<uint8_t> frame;
    // Three more bytes than the PDU: the unit in front and the CRC behind.
    frame.reserve(pdu.size() + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    // Computed once the unit and PDU are in place, as it covers both. It goes out low byte first,
    // unlike the words inside the PDU.
    const uint16_t crc = rtuCrc(frame);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

bool rtuCrcMatches(std::span<const uint8_t> frame)
{
    // Two CRC bytes and at least one byte for them to cover; this also keeps the subtraction below
    // from wrapping.
    if (frame.size() < 3)
        return false;
    const size_t at = frame.size() - 2;
    return rtuCrc(frame.first(at)) == static_cast<uint16_t>(frame[at] | frame[at + 1] << 8);
}

namespace {

// A read's reply gives the byte count its request calls for; a write's repeats the request's
// function, address and count or value. For replies of the length their request calls for.
bool contentFits(std::span<const uint8_t> replyPdu, std::span<const uint8_t> requestPdu)
{
    switch (requestPdu[0]) {
    case kReadCoils:
    case kReadDiscreteInputs:
    case kReadHoldingRegisters:
    // The count byte leaves out itself and the function code, hence the 2.
    case kReadInputRegisters: return replyPdu[1] == replyPdu.size() - 2;
    case kWriteSingleCoil:
    case kWriteSingleRegister:
    case kWriteMultipleCoils:
    // The request must be at least as long as the reply; replyPduBytes ensures that by giving a
    // length only for requests of five bytes or more.
    case kWriteMultipleRegisters: return std::equal(replyPdu.begin(), replyPdu.end(), requestPdu.begin());
    default: return true;
    }
}

} // namespace

// Checks go from the frame inward, and each relies on the ones before it. The default verdict is
// returned both for input too short to judge and for an intact frame from the right unit that does
// not answer this request.
ReplyVerdict judgeRtuReply(std::span<const uint8_t> frame, uint8_t unit, std::span<const uint8_t> requestPdu)
{
    // Unit, function code and two CRC bytes make 4, so the PDU cut out below has at least one
    // byte.
    if (frame.size() < 4 || requestPdu.empty())
        return {};
    // A damaged unit byte reads as another unit: the CRC is the first word on the frame.
    if (!rtuCrcMatches(frame))
        return {FrameOutcome::BadCrc};
    if (frame[0] != unit)
        return {FrameOutcome::WrongUnit};
    const std::span<const uint8_t> pdu = frame.subspan(1, frame.size() - 3);
    // An exception sets the top bit of the function code and adds one code byte: a request 0x03
    // may bring back 0x83 0x02. It has to be recognized before the comparison with the request's
    // function, which it would fail.
    if (pdu.size() == 2 && pdu[0] == (requestPdu[0] | 0x80))
        return {FrameOutcome::Exception, pdu[1]};
    // Without an expected length, only the function code is compared, so replies to other
    // functions still count as answers.
    const std::optional<size_t> expected = replyPduBytes(requestPdu);
    if (pdu[0] != requestPdu[0] || (expected && pdu.size() != *expected))
        return {};
    if (expected && !contentFits(pdu, requestPdu))
        return {};
    return {FrameOutcome::Answer};
}

BusRecord requestRecord(uint8_t unit, std::span<const uint8_t> pdu)
{
    BusRecord record;
    record.direction = FrameDirection::Request;
    record.unit = unit;
    record.function = pdu.empty() ? 0 : pdu[0];
    record.meaning = requestMeaning(unit, pdu);
    record.outcome = FrameOutcome::Sent;
    return record;
}

// The outcome is not set here, because it is known only after the reply has been judged.
BusRecord replyRecord(const BusRecord& request)
{
    BusRecord record;
    record.direction = FrameDirection::Reply;
    record.unit = request.unit;
    record.function = request.function;
    record.meaning = request.meaning;
    return record;
}

} // namespace corvex
