// What one module's polls and commands put out: dead bands, "no answer" at once, the model
// check, and commands refused unless a writable output can take them.
#include <gateway/mqtt/module_poll.h>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace gateway::mqtt {
namespace {

// Every poll and command here gets this same time, so differences in what is published come from
// the readings and not from time passing.
const Clock::time_point kStart = Clock::from_time_t(1797327000);

// A module whose answers the test writes down in advance.
class ScriptedModule : public ModuleAccess {
public:
    ModelAnswer model{Quality::Good, 470};
    std::deque<std::vector<PointReading>> answers;  // one entry a poll
    // Holds accepted writes only; a refused one leaves no trace here.
    std::vector<std::pair<std::string, double>> writes;
    std::optional<std::string> refusal;  // what write says, when it refuses

    ModelAnswer readModel() override
    {
        ++modelReads;
        return model;
    }
    // Takes the next scripted answer, so one must be queued before any poll that gets as far as
    // reading points: front() on an empty deque is undefined. The size check shows that a poll
    // asks for all points in one call.
    std::vector<PointReading> read(std::span<const PointConfig> points) override
    {
        std::vector<PointReading> readings = answers.front();
        answers.pop_front();
        EXPECT_EQ(readings.size(), points.size());
        return readings;
    }
    // The refusal is tested before the write is recorded, as a real module would leave its output
    // alone.
    Outcome<std::string> write(const PointConfig& point, double value) override
    {
        if (refusal)
            return Failure{*refusal};
        writes.emplace_back(point.name, value);
        return "set " + point.name;
    }
    int modelReads = 0;
};

PointReading volts(double value) { return {.quality = Quality::Good, .value = value, .unit = "V", .raw = 1, .time = kStart}; }
// Carries no unit, so a unit published after a silence must come from an earlier reading.
PointReading silent() { return {.quality = Quality::NoAnswer, .time = kStart}; }

// Collects messages over the whole test, in the order sent for each topic, so back() is the newest
// payload and size() the number published so far.
struct Published {
    std::map<std::string, std::vector<std::string>> byTopic;
    void drain(Outbox& outbox)
    {
        while (auto message = outbox.take())
            byTopic[message->topic].push_back(message->payload);
    }
};

class ModulePollTest : public testing::Test {
protected:
    // Readings given to pollWith() follow this order: ad1, do1, da1, do2. Only ad1 has a dead
    // band, and do2 is an output that is not writable.
    ModuleConfig config{.name = "tank",
                        .source = TcpSource{"127.0.0.1", 1502},
                        .slaveId = 2,
                        .model = 470,
                        .points = {{"ad1", 0.05}, {"do1", 0, true}, {"da1", 0, true}, {"do2"}},
                        .where = "gateway.toml:9"};
    Topics topics{"v"};
    Outbox outbox;
    std::vector<std::string> logged;
    ScriptedModule module;
    Published published;

    // A test that needs other settings changes config before this call. The log function captures
    // the fixture, so the poll must not outlive it.
    ModulePoll makePoll()
    {
        return ModulePoll(config, topics, outbox, [this](std::string_view line) { logged.emplace_back(line); });
    }
    // Draining after each poll matters: the outbox keeps only the newest message of a topic, so
    // two undrained polls would count as one.
    void pollWith(ModulePoll& poll, std::vector<PointReading> readings)
    {
        module.answers.push_back(std::move(readings));
        poll.poll(module, kStart);
        published.drain(outbox);
    }
    // A topic never published counts as 0, since operator[] adds an empty list for it.
    size_t count(const std::string& topic) { return published.byTopic[topic].size(); }
};

TEST_F(ModulePollTest, OnChangePublishesWhatLeavesTheDeadBandAndSilenceAtOnce)
{
    ModulePoll poll = makePoll();
    pollWith(poll, {volts(1.00), volts(0), volts(0), volts(0)});
    pollWith(poll, {volts(1.04), volts(0), volts(0), volts(0)});  // within 0.05 of 1.00
    EXPECT_EQ(count("v/tank/ad1"), 1u);
    // The dead band is measured from the last published value, not the last read one: 1.06 is 0.06
    // from 1.00 and goes out, though it is only 0.02 from the 1.04 held back before.
    pollWith(poll, {volts(1.06), volts(0), volts(0), volts(0)});
    EXPECT_EQ(count("v/tank/ad1"), 2u);
    EXPECT_NE(published.byTopic["v/tank/ad1"].back().find("\"value\":1.06"), std::string::npos);
    // With a dead band of 0, a value that stays the same is still published just once.
    EXPECT_EQ(count("v/tank/do1"), 1u);

    pollWith(poll, {silent(), silent(), silent(), silent()});
    EXPECT_NE(published.byTopic["v/tank/ad1"].back().find("\"quality\":\"no answer\""), std::string::npos);
    // silent() has no unit, so this V was remembered from the earlier readings.
    EXPECT_NE(published.byTopic["v/tank/ad1"].back().find("\"unit\":\"V\""), std::string::npos);
    EXPECT_NE(published.byTopic["v/tank/status"].back().find("\"state\":\"no answer\""), std::string::npos);
    EXPECT_EQ(logged.back(), "module tank (gateway.toml:9): the module stopped answering");

    // Answering again: the model is read once more before its values are trusted.
    module.model = {Quality::Good, 410};
    // Called without pollWith(), as no answer is queued: with the wrong model the points must not
    // be read, and a read would find the deque empty.
    poll.poll(module, kStart);
    published.drain(outbox);
    // One read at the first poll and one after the silence; the polls between did not ask for the
    // model again.
    EXPECT_EQ(module.modelReads, 2);
    EXPECT_NE(published.byTopic["v/tank/status"].back().find(
                  R"("state":"wrong model","model":410,"expected_model":470,"message":"the module reports model 410 but )"
                  R"(gateway.toml:9 configures model 470; its points are not read")"),
              std::string::npos);
    module.model = {Quality::Good, 470};
    // 1.06 is also the last value published before the silence, yet it must go out again, because
    // the quality changed from "no answer" to "good".
    pollWith(poll, {volts(1.06), volts(0), volts(0), volts(0)});
    EXPECT_NE(published.byTopic["v/tank/status"].back().find("\"state\":\"answering\""), std::string::npos);
    EXPECT_NE(published.byTopic["v/tank/ad1"].back().find("\"quality\":\"good\""), std::string::npos);
    EXPECT_EQ(logged.back(), "module tank (gateway.toml:9): answers again");
}

TEST_F(ModulePollTest, EveryPeriodPublishesEachReading)
{
    // Set before makePoll(), so that the poll is built with it.
    config.publish = PublishWhen::Period;
    for (PointConfig& point : config.points)
        point.deadBand = 0;
    ModulePoll poll = makePoll();
    for (int i = 0; i < 5; ++i)
        pollWith(poll, {volts(1), volts(0), volts(0), volts(0)});
    EXPECT_EQ(poll.polls(), 5u);
    // 5 polls of 4 points make 20, although no value changes after the first poll.
    EXPECT_EQ(poll.published(), 20u);
    EXPECT_EQ(module.modelReads, 1);
}

TEST_F(ModulePollTest, CommandsSetOnlyWritableOutputsAndSayEachResult)
{
    const std::string longPayload(100000, 'x');
    // Points into longPayload, which therefore has to live as long as the cases.
    const char* kLongPayload = longPayload.c_str();
    ModulePoll poll = makePoll();
    struct Case {
        const char* point;
        const char* payload;
        const char* result;  // what the result payload holds
    };
    // The first three are accepted and the other seven refused. Blanks around " off\n" are ignored
    // when it is read, but the result repeats the command as it came. A point that is not
    // configured, do7, gets the same refusal as one that is not writable, and the overlong payload
    // is quoted only in part.
    const Case cases[] = {
        {"do1", "on", R"({"command":"on","result":"done","reason":"set do1")"},
        {"do1", " off\n", R"({"command":" off\n","result":"done","reason":"set do1")"},
        {"da1", "2.5", R"({"command":"2.5","result":"done","reason":"set da1")"},
        {"do2", "on", R"x({"command":"on","result":"refused","reason":"do2 is not writable (writable here: do1, da1)")x"},
        {"ad1", "1", R"x({"command":"1","result":"refused","reason":"ad1 is not writable (writable here: do1, da1)")x"},
        {"do7", "1", R"x({"command":"1","result":"refused","reason":"do7 is not writable (writable here: do1, da1)")x"},
        {"do1", "maybe", R"x("result":"refused","reason":"\"maybe\" is not on or off (on, off, 1, 0, true, false)")x"},
        {"da1", "2,5", R"("result":"refused","reason":"\"2,5\" is not a number with a decimal point, such as 2.5")"},
        {"da1", "nan", R"("result":"refused","reason":"\"nan\" is not a number with a decimal point, such as 2.5")"},
        {"da1", kLongPayload, R"("result":"refused","reason":"\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is)"},
    };
    for (const Case& c : cases) {
        poll.command(module, c.point, c.payload, kStart);
        // Drained after every command, so that back() below is the result of this case even where
        // several cases share a topic.
        published.drain(outbox);
        const auto& results = published.byTopic["v/tank/" + std::string(c.point) + "/result"];
        ASSERT_FALSE(results.empty()) << c.point << " " << c.payload;
        EXPECT_NE(results.back().find(c.result), std::string::npos) << results.back();
    }
    // The seven refused commands never reached write(). "on" arrives as 1.0 and "off" as 0.0.
    EXPECT_EQ(module.writes, (std::vector<std::pair<std::string, double>>{{"do1", 1.0}, {"do1", 0.0}, {"da1", 2.5}}));
    // One line for each refusal; the three commands that were done log nothing.
    EXPECT_EQ(logged.size(), 7u);
    // The last case has a payload of 100000 characters, which must not end up in the log at full
    // length.
    EXPECT_LT(logged.back().size(), 300u);
    EXPECT_EQ(logged[0], R"x(module tank: command "on" on do2 refused: do2 is not writable (writable here: do1, da1))x");

    // The module's own refusal, such as a value out of range, is passed on as it is.
    module.refusal = "12 V is beyond da1's range of 0 to 10 V";
    // "12" is a valid number and da1 is writable, so the command gets through to write() and the
    // refusal can only come from there.
    poll.command(module, "da1", "12", kStart);
    published.drain(outbox);
    EXPECT_NE(published.byTopic["v/tank/da1/result"].back().find(
                  R"("result":"refused","reason":"12 V is beyond da1's range of 0 to 10 V")"),
              std::string::npos);
}

} // namespace
} // namespace gateway::mqtt
