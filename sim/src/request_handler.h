// The Modbus application layer of a module: a request PDU in, a reply PDU out.
#pragma once

#include "module.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velkorsim {

// The fields of a request as the record shows them. Empty when the PDU is too short to
// carry even a function code.
std::optional<ServedRequest> describeRequest(std::span<const uint8_t> pdu);

// Only writes may be broadcast; a module acts on a broadcast read by ignoring it.
bool broadcastable(uint8_t function);

// Carries the request out on the module and gives the reply PDU: the answer, or
// function + 0x80 and an exception code.
std::vector<uint8_t> handleRequest(Module& module, std::span<const uint8_t> pdu);

std::vector<uint8_t> exceptionReply(uint8_t function, uint8_t code);

} // namespace velkorsim
