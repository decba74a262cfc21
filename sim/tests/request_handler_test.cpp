// Whatever a client sends, every model answers with a well-formed reply or refuses cleanly.
// Run under the sanitizers, this is where a read past a buffer would show.
#include "request_handler.h"

#include <gtest/gtest.h>

#include <random>

namespace velkorsim {
namespace {

using Bytes = std::vector<uint8_t>;

// Requests that reach deep into the address map: real functions, addresses at the edges of
// every block, counts around the limits, byte counts that fit and that do not.
Bytes plausibleRequest(std::mt19937& random)
{
    static const uint8_t functions[] = {1, 2, 3, 4, 5, 6, 15, 16, 0x41, 0};
    static const uint16_t addresses[] = {0, 1, 2, 7, 8, 71, 95, 96, 299, 302, 1000, 1004,
                                         1010, 1019, 1020, 1022, 1100, 1101, 1102, 1103,
                                         1104, 1110, 1118, 65534, 65535};
    uint8_t function = functions[random() % std::size(functions)];
    uint16_t address = addresses[random() % std::size(addresses)];
    uint16_t count = static_cast<uint16_t>(random() % 130);
    Bytes pdu{function, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
              static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    if (function == 15 || function == 16) {
        size_t bytes = function == 15 ? (count + 7) / 8 : 2 * count;
        if (random() % 4 == 0)
            bytes = random() % 300;  // a byte count that lies
        pdu.push_back(static_cast<uint8_t>(bytes));
        for (size_t i = 0; i < bytes % 256; ++i)
            pdu.push_back(static_cast<uint8_t>(random()));
    }
    if (random() % 8 == 0)
        pdu.resize(random() % pdu.size() + 1);  // cut short
    return pdu;
}

TEST(RequestHandler, EveryModelAnswersAnyRequestWellFormed)
{
    std::mt19937 random(20261214);
    for (const ModelFacts& model : allModels()) {
        auto module = Module::create(model.code, {});
        ASSERT_TRUE(module) << module.error();
        Module state = *module;
        for (int i = 0; i < 400; ++i) {
            Bytes pdu = plausibleRequest(random);
            Bytes reply = handleRequest(state, pdu);
            ASSERT_GE(reply.size(), 2u) << model.code;
            if (reply[0] == (pdu[0] | 0x80)) {
                EXPECT_EQ(reply.size(), 2u);
                EXPECT_TRUE(reply[1] >= 1 && reply[1] <= 3) << int{reply[1]};
                continue;
            }
            ASSERT_EQ(reply[0], pdu[0]) << model.code;
            uint16_t count = static_cast<uint16_t>(pdu[3] << 8 | pdu[4]);
            switch (pdu[0]) {
            case 1: case 2: EXPECT_EQ(reply.size(), 2u + (count + 7) / 8); break;
            case 3: case 4: EXPECT_EQ(reply.size(), 2u + 2 * count); break;
            default: EXPECT_EQ(reply.size(), 5u); break;
            }
            state.settle();  // as after the reply has gone
        }
    }
}

} // namespace
} // namespace velkorsim
