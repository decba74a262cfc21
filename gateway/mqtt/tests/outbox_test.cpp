// While the broker is away only the newest message of each topic waits; after a reconnect the
// whole retained state goes out again.
#include <gateway/mqtt/outbox.h>

#include <gtest/gtest.h>

namespace gateway::mqtt {
namespace {

std::vector<std::string> drain(Outbox& outbox)
{
    std::vector<std::string> sent;
    while (auto message = outbox.take())
        sent.push_back(message->topic + "=" + message->payload);
    return sent;
}

TEST(Outbox, KeepsOnlyTheNewestOfEachTopicInItsFirstPlace)
{
    Outbox outbox;
    for (int i = 0; i < 1000; ++i) {
        outbox.put({"m/ad1", std::to_string(i), true});
        outbox.put({"m/di1", std::to_string(i % 2), true});
    }
    outbox.put({"m/status", "ok", true});
    EXPECT_EQ(outbox.topics(), 3u);
    EXPECT_EQ(outbox.bytes(), std::string("m/ad1999m/di11m/statusok").size());
    EXPECT_EQ(drain(outbox), (std::vector<std::string>{"m/ad1=999", "m/di1=1", "m/status=ok"}));
}

TEST(Outbox, SendsTheRetainedStateAgainButNoResultTwice)
{
    Outbox outbox;
    outbox.put({"m/ad1", "1", true});
    outbox.put({"m/do1/result", "done", false});
    EXPECT_EQ(drain(outbox).size(), 2u);
    EXPECT_EQ(outbox.topics(), 1u);  // the result is gone once sent

    outbox.put({"m/ad1", "2", true});
    outbox.resendRetained();  // a reconnect while 2 still waits: it goes out once
    EXPECT_EQ(drain(outbox), std::vector<std::string>{"m/ad1=2"});
    outbox.resendRetained();
    EXPECT_EQ(drain(outbox), std::vector<std::string>{"m/ad1=2"});
}

} // namespace
} // namespace gateway::mqtt
