// What a Modbus TCP client sends the gateway, fed in pieces of any size: every request taken
// is whole, nothing is read past the bytes given, and what is left is a started request only.
#include "mbap.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte cuts the rest into pieces, as a connection hands them on.
    const size_t piece = data[0] % 32 + 1;
    std::vector<uint8_t> buffer;
    for (size_t at = 1; at < size; at += piece) {
        buffer.insert(buffer.end(), data + at, data + std::min(size, at + piece));
        auto taken = gateway::takeRequests(buffer);
        if (std::holds_alternative<std::string>(taken))
            return 0;
        for (const gateway::ClientRequest& request : std::get<std::vector<gateway::ClientRequest>>(taken))
            if (request.pdu.empty() || request.pdu.size() > 253)
                std::abort();
        if (buffer.size() >= 7 + 253)
            std::abort();
    }
    return 0;
}
