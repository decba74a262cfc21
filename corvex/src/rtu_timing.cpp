#include "rtu_timing.h"

#include <algorithm>

namespace corvex {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kBitsPerCharacter = 11;  // start, 8 data, parity or second stop, stop
constexpr uint64_t kGapCharacters = 5;
// A USB serial adapter holds what it has received until its latency timer (16 ms by
// default) runs out, so two characters that were kGapCharacters apart on the wire can
// reach us that much further apart; the margin covers the host's own scheduling. Without
// this allowance a healthy module behind an adapter is cut off mid-reply at fast rates.
constexpr auto kAdapterLatency = 16ms;
constexpr auto kSchedulingMargin = 10ms;
constexpr size_t kRtuOverhead = 3;  // unit and CRC around the PDU
// A module that missed its turnaround is given two and a half more before its silence is
// believed: at the ordinary turnaround a reply up to about 1.8 s after the request is caught,
// and a poll of a dead module still costs under two seconds.
constexpr int kLateTurnaroundHalves = 5;
// Long enough for a reply trickled byte by byte, just under the gap that ends it, to pass.
constexpr auto kLongestSettling = 1000ms;

} // namespace

RtuBounds rtuBounds(uint32_t rate, size_t requestBytes, size_t replyBytes, std::chrono::microseconds turnaround)
{
    const std::chrono::microseconds character((1000000ull * kBitsPerCharacter + rate - 1) / rate);
    const auto requestOnWire = character * (requestBytes + kRtuOverhead);
    const auto onWire = requestOnWire + character * (replyBytes + kRtuOverhead);
    RtuBounds bounds{};
    bounds.characterGap = kGapCharacters * character + kAdapterLatency + kSchedulingMargin;
    // A module that has not begun its reply by then will not answer: with a short turnaround
    // that ends a probe of an empty slave ID long before the whole reply could have come.
    bounds.firstByte = requestOnWire + turnaround + character + kAdapterLatency + kSchedulingMargin;
    // The last characters may also sit out one latency period in the adapter.
    bounds.reply = turnaround + onWire + bounds.characterGap;
    return bounds;
}

RtuSettling rtuSettling(const RtuBounds& failedExchange, std::chrono::microseconds turnaround)
{
    RtuSettling settling{};
    settling.quietGap = failedExchange.firstByte;
    settling.lateReply = turnaround * kLateTurnaroundHalves / 2;
    settling.limit = std::max<std::chrono::microseconds>(settling.lateReply + settling.quietGap, kLongestSettling);
    return settling;
}

} // namespace corvex
