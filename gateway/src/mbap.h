// Modbus TCP framing on the client side of the gateway: requests cut from what a client
// sent, and replies framed for it with its own transaction ID.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace gateway {

struct ClientRequest {
    uint16_t transaction = 0;
    uint8_t unit = 0;
    std::vector<uint8_t> pdu;
};

// Takes every whole request off the front of buffer, leaving a started one there; or why
// the bytes are no Modbus TCP a client sends (another protocol id, a length that no PDU
// has, or one that does not fit its request's function), after which nothing the client
// sends can be trusted to start where a request starts.
std::variant<std::vector<ClientRequest>, std::string> takeRequests(std::vector<uint8_t>& buffer);

std::vector<uint8_t> mbapFrame(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu);

// Exception codes the gateway answers with itself.
inline constexpr uint8_t kIllegalFunction = 0x01;
inline constexpr uint8_t kServerBusy = 0x06;
inline constexpr uint8_t kPathUnavailable = 0x0A;
inline constexpr uint8_t kTargetFailedToRespond = 0x0B;

std::vector<uint8_t> exceptionPdu(uint8_t function, uint8_t code);

} // namespace gateway
