/*
 * Turns a client's byte stream into requests and builds the frames and exception PDUs that answer
 * them. takeRequests() checks a header before the rest of its request has to be there, so bad
 * framing is refused early, and an error leaves the buffer as it was.
 */
#include "mbap.h"

#include <algorithm>

namespace gateway {
namespace {

constexpr size_t kHeaderBytes = 7;  // transaction, protocol, length, unit
constexpr size_t kLongestPdu = 253;

uint16_t word(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Whether a PDU has the size its function's request has: a length field that is off shows
// here, as the request then swallows part of the next or leaves part of itself behind.
bool sizeFitsFunction(std::span<const uint8_t> pdu)
{
    switch (pdu[0]) {
    case 1: case 2: case 3: case 4: case 5: case 6: return pdu.size() == 5;
    // Function, address, quantity and byte count make 6 bytes before the data: writing two
    // registers has pdu[5] = 4 and 10 bytes in all. The size test comes first to keep pdu[5] in
    // range.
    case 15: case 16: return pdu.size() >= 6 && pdu.size() == 6u + pdu[5];
    default: return true;
    }
}

} // namespace

std::variant<std::vector<ClientRequest>, std::string> takeRequests(std::vector<uint8_t>& buffer)
{
    std::vector<ClientRequest> requests;
    size_t at = 0;
    while (buffer.size() - at >= kHeaderBytes) {
        const uint8_t* header = buffer.data() + at;
        if (word(header + 2) != 0)
            return "protocol id " + std::to_string(word(header + 2)) + " is not Modbus";
        const size_t length = word(header + 4);
        if (length < 2 || length > kLongestPdu + 1)
            return "MBAP length " + std::to_string(length) + " fits no request";
        // The length counts from the unit byte on, and 6 bytes go before that: length 6 means 12
        // bytes in the buffer and a PDU of 5.
        if (buffer.size() - at < kHeaderBytes - 1 + length)
            break;
        ClientRequest request{word(header), header[6], {header + kHeaderBytes, header + kHeaderBytes - 1 + length}};
        if (!sizeFitsFunction(request.pdu))
            return "MBAP length " + std::to_string(length) + " does not fit a request of function " +
                   std::to_string(request.pdu[0]);
        requests.push_back(std::move(request));
        at += kHeaderBytes - 1 + length;
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return requests;
}

std::vector<uint8_t> mbapFrame(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu)
{
    // The unit byte counts too: a 5-byte PDU gives length 6.
    const size_t length = pdu.size() + 1;
    std::vector<uint8_t> frame(kHeaderBytes + pdu.size());
    const uint8_t header[kHeaderBytes] = {static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction), 0, 0,
                                          static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), unit};
    std::copy(header, header + kHeaderBytes, frame.begin());
    std::copy(pdu.begin(), pdu.end(), frame.begin() + kHeaderBytes);
    return frame;
}

std::vector<uint8_t> exceptionPdu(uint8_t function, uint8_t code)
{
    // Function 0x03 becomes 0x83.
    return {static_cast<uint8_t>(function | 0x80), code};
}

} // namespace gateway
