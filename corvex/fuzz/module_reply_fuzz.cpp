// Module replies: whatever a module sends back, every request either takes it as its answer
// or gives a failure result, without reading past a buffer.
#include "link.h"
#include "requests.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A link whose module answers with the fuzzer's bytes; the transport's own checks (unit,
// function, length) are the real ones' in miniature, so the core sees what it could see.
class ScriptedLink : public corvex::Link {
public:
    ScriptedLink(const uint8_t* data, size_t size) : m_reply(data, data + size) {}

    int exchange(uint8_t, std::span<const uint8_t> request, size_t replyLength, std::vector<uint8_t>& reply) override
    {
        reply = m_reply;
        if (reply.size() == 2 && reply[0] == (request[0] | 0x80))
            return -6;
        if (reply.empty() || reply[0] != request[0] || reply.size() != replyLength)
            return -5;
        return 0;
    }

    void replyRejected() override {}

private:
    std::vector<uint8_t> m_reply;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint16_t count = static_cast<uint16_t>(data[0] % 130 + 1);
    ScriptedLink link(data + 1, size - 1);
    uint8_t out[260] = {};
    const uint8_t bits[256] = {};
    corvex::readBits(link, 1, corvex::kReadCoils, 0, count, out);
    corvex::readRegisters(link, 1, corvex::kReadHoldingRegisters, 0, count > 125 ? 125 : count, out);
    corvex::writeSingleCoil(link, 1, 0, true);
    corvex::writeSingleRegister(link, 1, 0, 0x1234);
    corvex::writeMultipleCoils(link, 1, 0, count, bits);
    corvex::writeMultipleRegisters(link, 1, 0, count > 123 ? 123 : count, bits);
    return 0;
}
