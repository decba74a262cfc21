// What went over the wire: one record for each frame a link sent or received, or that a
// listener heard on a line, with what it means in the suite's terms.
//
//   link.setObserver([](const corvex::BusRecord& record) {
//       std::printf("%s %s\n", corvex::outcomeName(record.outcome), record.meaning.c_str());
//   });
//
// A link's observer runs on the thread that makes the exchange, inside it: it must be quick
// and must not call the link.
#pragma once

#include <corvex/language_standard.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvex {

enum class FrameDirection { Request, Reply };

enum class FrameOutcome {
    Sent,        // a request; for a broadcast nobody answers, that is all there is
    Answer,      // the reply the request asked for
    Exception,   // the module refused the request (exceptionCode says why)
    Timeout,     // no whole reply in time (bytes holds whatever came)
    BadCrc,      // a frame whose check bytes do not match its content
    WrongUnit,   // a reply from another unit than the one asked
    BadReply,    // another function, length or header than the request calls for
    LinkFailed,  // the port or connection failed while in use
};

using BusTime = std::chrono::sys_time<std::chrono::microseconds>;

struct BusRecord {
    FrameDirection direction = FrameDirection::Request;
    std::vector<uint8_t> bytes;  // as on the wire: RTU with its CRC, TCP with its MBAP header
    BusTime time{};              // when the frame was sent, or was whole
    uint8_t unit = 0;
    uint8_t function = 0;
    std::string meaning;         // of the request, also on its reply: "module information of slave 3"
    FrameOutcome outcome = FrameOutcome::Sent;
    uint8_t exceptionCode = 0;
};

using BusObserver = std::function<void(const BusRecord&)>;

BusTime busNow();

// "answer", "exception 2 (illegal data address)", "time-out", "bad CRC", ...
std::string outcomeText(const BusRecord& record);
// The short name of an outcome alone: "answer", "exception", "time-out", ...
const char* outcomeName(FrameOutcome outcome);

} // namespace corvex
