// The passive listener's framing and pairing, from byte streams with chosen timing.
#include <corvex/bus_listener.h>
#include <corvex/frame_meaning.h>

#include <gtest/gtest.h>

#include <vector>

namespace corvex {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

const Bytes kReadRequest = rtuFrame(3, Bytes{2, 0x00, 0x00, 0x00, 0x08});
const Bytes kReadReply = rtuFrame(3, Bytes{2, 1, 0x05});

class Listening : public ::testing::Test {
protected:
    BusListener m_listener{9600, [this](const BusRecord& record) { m_records.push_back(record); }};
    std::vector<BusRecord> m_records;
    BusTime m_now{std::chrono::seconds(1000)};

    void feed(const Bytes& bytes, std::chrono::microseconds after = 0us)
    {
        m_now += after;
        m_listener.feed(bytes, m_now);
    }
    void wait(std::chrono::microseconds time)
    {
        m_now += time;
        m_listener.tick(m_now);
    }
};

TEST_F(Listening, FramesArriveInOneBurstAreCutByLengthAndCrcAndPaired)
{
    // As a USB adapter may hand them on: request and reply in one read, no pause between.
    Bytes both = kReadRequest;
    both.insert(both.end(), kReadReply.begin(), kReadReply.end());
    feed(both);
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_EQ(m_records[0].direction, FrameDirection::Request);
    EXPECT_EQ(m_records[0].meaning, "read discrete inputs 1-8 of slave 3");
    EXPECT_EQ(m_records[0].bytes, kReadRequest);
    EXPECT_EQ(m_records[1].direction, FrameDirection::Reply);
    EXPECT_EQ(m_records[1].outcome, FrameOutcome::Answer);
    EXPECT_EQ(m_records[1].bytes, kReadReply);
}

TEST_F(Listening, AFrameSplitAcrossReadsIsJoinedAndAPauseInsideItIsWaitedOut)
{
    feed(Bytes(kReadRequest.begin(), kReadRequest.begin() + 3));
    wait(5ms);  // past the pause that ends a frame, but its length is not met yet
    EXPECT_TRUE(m_records.empty());
    feed(Bytes(kReadRequest.begin() + 3, kReadRequest.end()));
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].bytes, kReadRequest);
}

TEST_F(Listening, ExceptionsDamageSilenceAndBroadcastsShowAsSuch)
{
    feed(kReadRequest);
    feed(rtuFrame(3, Bytes{0x82, 2}), 20ms);
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_EQ(m_records[1].outcome, FrameOutcome::Exception);
    EXPECT_EQ(m_records[1].exceptionCode, 2);

    Bytes damaged = kReadReply;
    damaged[3] ^= 0x40;
    feed(kReadRequest, 100ms);
    feed(damaged, 20ms);
    wait(10ms);  // damaged: only the pause ends it
    ASSERT_EQ(m_records.size(), 4u);
    EXPECT_EQ(m_records[3].outcome, FrameOutcome::BadCrc);
    EXPECT_EQ(m_records[3].bytes, damaged);

    feed(kReadRequest, 100ms);
    wait(1100ms);
    ASSERT_EQ(m_records.size(), 6u);
    EXPECT_EQ(m_records[5].direction, FrameDirection::Reply);
    EXPECT_EQ(m_records[5].outcome, FrameOutcome::Timeout);

    // A master asking again before the time-out: the first request went unanswered.
    feed(kReadRequest, 100ms);
    feed(kReadRequest, 300ms);
    ASSERT_EQ(m_records.size(), 9u);
    EXPECT_EQ(m_records[7].outcome, FrameOutcome::Timeout);
    EXPECT_EQ(m_records[8].direction, FrameDirection::Request);

    m_records.clear();
    wait(2s);
    m_records.clear();
    feed(rtuFrame(0, Bytes{5, 0x00, 0x00, 0xFF, 0x00}), 100ms);
    wait(2s);
    ASSERT_EQ(m_records.size(), 1u);  // nobody answers a broadcast, and nothing is missed
    EXPECT_EQ(m_records[0].meaning, "write coil 1 = on on every slave");
}

} // namespace
} // namespace corvex
