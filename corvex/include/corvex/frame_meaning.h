// Reading Modbus frames as the suite's operations: which operation a request is, and how its
// reply came out. Works from the bytes alone, so the link's observer and a passive listener
// on a line tell the same story.
#pragma once

#include <corvex/bus_record.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvex {

// "read discrete inputs 1-8 of slave 3", "module information of slave 3",
// "set line settings 19200/none on every slave". Numbers are the library's, counting from 1.
std::string requestMeaning(uint8_t unit, std::span<const uint8_t> pdu);

// "illegal data address"; "unknown" for codes Modbus does not name.
const char* exceptionName(uint8_t code);

// The PDU length of the reply a request calls for; nothing for functions the library does
// not use, whose replies cannot be told apart by length alone.
std::optional<size_t> replyPduBytes(std::span<const uint8_t> requestPdu);

// The CRC-16 of Modbus RTU over bytes, as it travels: low byte first.
uint16_t rtuCrc(std::span<const uint8_t> bytes);
// unit, pdu and their CRC.
std::vector<uint8_t> rtuFrame(uint8_t unit, std::span<const uint8_t> pdu);
bool rtuCrcMatches(std::span<const uint8_t> frame);

// How an RTU frame answers a request to unit with requestPdu: Answer, Exception (with its
// code), WrongUnit, BadCrc or BadReply.
struct ReplyVerdict {
    FrameOutcome outcome = FrameOutcome::BadReply;
    uint8_t exceptionCode = 0;
};
ReplyVerdict judgeRtuReply(std::span<const uint8_t> frame, uint8_t unit, std::span<const uint8_t> requestPdu);

// The records of one exchange, filled in from the request's bytes; the caller sets bytes,
// time and (on a reply) the outcome.
BusRecord requestRecord(uint8_t unit, std::span<const uint8_t> pdu);
BusRecord replyRecord(const BusRecord& request);

} // namespace corvex
