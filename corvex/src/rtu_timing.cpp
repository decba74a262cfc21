#include "rtu_timing.h"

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

} // namespace corvex
