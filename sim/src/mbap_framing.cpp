/*
 * Cuts a received byte stream into Modbus TCP requests and builds frames to send back.
 * takeMbapFrames asks mbapFrameSize how long the frame at the front is, takes it out once it has
 * wholly arrived and hands it to the callback. It goes on until the bytes run short, the length
 * field is impossible or the callback refuses. encodeMbap lays out the same header in the other
 * direction.
 */
#include "mbap_framing.h"

#include <algorithm>
#include <iterator>

namespace velkorsim {
namespace {

// The length field counts the unit byte and the PDU, which is at most 253 bytes.
constexpr size_t kMinLengthField = 2;
constexpr size_t kMaxLengthField = 254;

} // namespace

MbapFrameSize mbapFrameSize(std::span<const uint8_t> buffer)
{
    using State = MbapFrameSize::State;
    if (buffer.size() < kMbapHeaderSize)
        return {State::NeedMore};
    size_t lengthField = static_cast<size_t>(buffer[4] << 8 | buffer[5]);
    if (lengthField < kMinLengthField || lengthField > kMaxLengthField)
        return {State::Broken};
    // The length field does not count the six bytes up to its own end: a field of 6 makes a frame
    // of 12 bytes.
    return {State::Known, 6 + lengthField};
}

bool takeMbapFrames(std::vector<uint8_t>& input, const std::function<bool(const MbapRequest& request)>& serve)
{
    for (;;) {
        MbapFrameSize size = mbapFrameSize(input);
        if (size.state == MbapFrameSize::State::Broken)
            return false;
        if (size.state == MbapFrameSize::State::NeedMore || input.size() < size.length)
            return true;
        // Copied out before the erase because the request's pdu is a span into this copy, so it
        // holds only while serve runs.
        std::vector<uint8_t> frame(input.begin(), input.begin() + static_cast<long>(size.length));
        input.erase(input.begin(), input.begin() + static_cast<long>(size.length));
        bool modbusProtocol = frame[2] == 0 && frame[3] == 0;
        if (!modbusProtocol)
            continue;
        const MbapRequest request{
            .transaction = static_cast<uint16_t>(frame[0] << 8 | frame[1]),
            .unit = frame[6],
            .pdu = std::span<const uint8_t>(frame).subspan(kMbapHeaderSize),
        };
        if (!serve(request))
            return false;
    }
}

std::vector<uint8_t> encodeMbap(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu,
                                bool damageTransaction)
{
    // The sum is cut to 16 bits, so 0xFFFF becomes 0 and still differs from the id asked for.
    if (damageTransaction)
        transaction = static_cast<uint16_t>(transaction + 1);
    size_t lengthField = pdu.size() + 1;
    const uint8_t header[] = {
        static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction & 0xFF), 0, 0,
        static_cast<uint8_t>(lengthField >> 8), static_cast<uint8_t>(lengthField & 0xFF), unit,
    };
    std::vector<uint8_t> frame(sizeof header + pdu.size());
    std::copy(std::begin(header), std::end(header), frame.begin());
    std::copy(pdu.begin(), pdu.end(), frame.begin() + sizeof header);
    return frame;
}

} // namespace velkorsim
