// The record of served requests under a flood: it keeps the newest, counts the ones it let
// go, and is read through the control socket a bounded piece at a time.
#include "raw_clients.h"

#include "control_requests.h"

#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <regex>

namespace velkorsim::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kUnit = 1;
constexpr size_t kBeyondTheRecord = 1234;
const Bytes kReadModel = {0x04, 0x03, 0xE8, 0x00, 0x01};  // input register 1001
constexpr size_t kModelReplyBytes = 7 + 4;

// How often `text` holds `part`.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

uint64_t numberAfter(const std::string& reply, const std::string& key)
{
    std::smatch match;
    if (!std::regex_search(reply, match, std::regex("\"" + key + "\": (\\d+)")))
        return UINT64_MAX;
    return std::stoull(match[1]);
}

TEST(RequestRecord, KeepsTheNewestOfAFloodAndIsReadInPieces)
{
    Simulator simulator;
    const std::string address = ownLoopbackAddress(96);
    auto endpoint = simulator.openTcp(address, 0);
    ASSERT_TRUE(endpoint) << endpoint.error();
    ASSERT_TRUE(simulator.addModule(*endpoint, 410, {.slaveId = kUnit}));
    ASSERT_TRUE(simulator.start());

    // The flood: requests a hundred at a time, each batch's replies taken before the next.
    RawTcp client(address, *simulator.tcpPort(*endpoint));
    ASSERT_TRUE(client.connected());
    constexpr size_t kFlood = kKeptRequests + kBeyondTheRecord;
    constexpr size_t kBatch = 100;
    uint16_t transaction = 0;
    for (size_t sent = 0; sent < kFlood; sent += kBatch) {
        Bytes batch;
        for (size_t i = sent; i < std::min(sent + kBatch, kFlood); ++i) {
            const Bytes frame = mbapFrame(++transaction, kUnit, kReadModel);
            batch.insert(batch.end(), frame.begin(), frame.end());
        }
        client.send(batch);
        const size_t expected = (batch.size() / (7 + kReadModel.size())) * kModelReplyBytes;
        ASSERT_EQ(client.receive(expected, 5s).size(), expected) << "after " << sent << " requests";
    }

    EXPECT_TRUE(simulator.waitForRequests(kFlood, 0ms));
    EXPECT_EQ(simulator.requests().size(), kKeptRequests);
    const RequestRecordPiece oldest = simulator.requests(0, 10);
    EXPECT_EQ(oldest.dropped, kBeyondTheRecord);
    EXPECT_EQ(oldest.first, kBeyondTheRecord);
    EXPECT_EQ(oldest.heard, kFlood);
    EXPECT_EQ(oldest.requests.size(), 10u);
    EXPECT_EQ(simulator.requests(kFlood - 3, 10).requests.size(), 3u);

    // Through the control requests: every kept request once, in pieces of a bounded size.
    uint64_t from = 0;
    size_t listed = 0;
    for (int pieces = 0;; ++pieces) {
        ASSERT_LT(pieces, 100) << "the pieces never end";
        const std::string reply =
            runControlRequest(simulator, R"({"cmd": "requests", "from": )" + std::to_string(from) + "}");
        ASSERT_TRUE(reply.starts_with(R"({"ok": true, "dropped": 1234, "requests": [)")) << reply.substr(0, 200);
        EXPECT_LT(reply.size(), 200'000u);
        const size_t entries = occurrences(reply, R"("function": 4)");
        EXPECT_LE(entries, 500u);
        listed += entries;
        from = numberAfter(reply, "next");
        if (reply.ends_with(R"("more": false})"))
            break;
        ASSERT_TRUE(reply.ends_with(R"("more": true})")) << reply.substr(reply.size() - 100);
    }
    EXPECT_EQ(listed, kKeptRequests);
    EXPECT_EQ(from, kFlood);

    simulator.clearRequests();
    EXPECT_EQ(runControlRequest(simulator, R"({"cmd": "requests"})"),
              R"({"ok": true, "dropped": 0, "requests": [], "next": 0, "more": false})");
}

} // namespace
} // namespace velkorsim::testing
