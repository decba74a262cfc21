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

// What follows a request to a slave that never answers: the master asking again, then moving
// on. Neither may be taken for the reply; each frame that fits only as a request is one.
TEST_F(Listening, AFrameThatFitsOnlyAsARequestIsOneAndTheRequestBeforeItTimedOut)
{
    const Bytes writeOne = rtuFrame(9, Bytes{6, 0x00, 0x00, 0x00, 0x05});
    const Bytes writeTwo = rtuFrame(9, Bytes{6, 0x00, 0x01, 0x00, 0x06});
    const Bytes writeMany = rtuFrame(9, Bytes{16, 0x00, 0x00, 0x00, 0x01, 2, 0x00, 0x05});
    const Bytes readOne = rtuFrame(9, Bytes{3, 0x00, 0x00, 0x00, 0x01});
    // A module's answer to a read of one register says two bytes follow; this one says three.
    const Bytes miscounted = rtuFrame(9, Bytes{3, 3, 0x00, 0x05});
    const struct {
        const char* name;
        Bytes first;
        Bytes second;
        std::chrono::milliseconds after;
    } cases[] = {
        {"a read asked again", readOne, readOne, 300ms},
        {"a write of one register asked again", writeOne, writeOne, 300ms},
        {"a write of another register", writeOne, writeTwo, 300ms},
        {"a write of another register at once", writeOne, writeTwo, 5ms},
        {"a write of several registers asked again", writeMany, writeMany, 300ms},
        // Functions the suite does not use, as other masters send them: report server ID,
        // read device identification.
        {"report server ID asked again", rtuFrame(9, Bytes{17}), rtuFrame(9, Bytes{17}), 300ms},
        {"device identification after report server ID", rtuFrame(9, Bytes{17}), rtuFrame(9, Bytes{43, 14, 1, 0}),
         300ms},
        {"report server ID after a read", readOne, rtuFrame(9, Bytes{17}), 300ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_records.clear();
        feed(c.first, 2s);
        feed(c.second, c.after);
        wait(2s);
        ASSERT_EQ(m_records.size(), 4u);
        EXPECT_EQ(m_records[0].bytes, c.first);
        EXPECT_EQ(m_records[1].outcome, FrameOutcome::Timeout);
        EXPECT_EQ(m_records[2].direction, FrameDirection::Request);
        EXPECT_EQ(m_records[2].bytes, c.second);
        EXPECT_EQ(m_records[3].outcome, FrameOutcome::Timeout);
    }

    // And what does answer: a write's echo as a module sends it, a read's reply that counts
    // its bytes right, a foreign function's reply; a miscounted read reply is a bad reply.
    const struct {
        const char* name;
        Bytes request;
        Bytes reply;
        FrameOutcome outcome;
    } answers[] = {
        {"echo", writeOne, writeOne, FrameOutcome::Answer},
        {"several registers written", writeMany, rtuFrame(9, Bytes{16, 0x00, 0x00, 0x00, 0x01}), FrameOutcome::Answer},
        {"one register read", readOne, rtuFrame(9, Bytes{3, 2, 0x00, 0x05}), FrameOutcome::Answer},
        {"miscounted", readOne, miscounted, FrameOutcome::BadReply},
        {"server ID", rtuFrame(9, Bytes{17}), rtuFrame(9, Bytes{17, 2, 0x09, 0xFF}), FrameOutcome::Answer},
    };
    for (const auto& c : answers) {
        SCOPED_TRACE(c.name);
        m_records.clear();
        feed(c.request, 2s);
        feed(c.reply, 15ms);
        wait(2s);
        ASSERT_EQ(m_records.size(), 2u);
        EXPECT_EQ(m_records[1].direction, FrameDirection::Reply);
        EXPECT_EQ(m_records[1].outcome, c.outcome);
    }
}

} // namespace
} // namespace corvex
