// Reply framing: whatever header or frame arrives, the checks take it or refuse it without
// reading past it, and a PDU they take lies inside the frame.
#include "reply_framing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + corvex::kMbapBytes)
        return 0;
    // The first byte picks the awaited reply's length, as a request would.
    const size_t replyLength = data[0];
    const std::span<const uint8_t> input(data + 1, size - 1);

    const std::span<const uint8_t, corvex::kMbapBytes> header = input.first<corvex::kMbapBytes>();
    if (auto pduBytes = corvex::mbapPduBytes(header, static_cast<uint16_t>(header[0] << 8 | header[1]), header[6],
                                             replyLength);
        pduBytes && *pduBytes != replyLength && *pduBytes != corvex::kExceptionPdu)
        std::abort();

    const size_t frameBytes = corvex::rtuFrameBytes(input[1], input[1], replyLength);
    if (frameBytes <= input.size()) {
        const std::span<const uint8_t> frame = input.first(frameBytes);
        if (auto pdu = corvex::rtuPdu(frame, frame[0]); pdu && pdu->size() + 3 != frame.size())
            std::abort();
    }
    return 0;
}
