// Topics and payloads as subscribers read them, the same under a German locale.
#include <gateway/mqtt/payloads.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace gateway::mqtt {
namespace {

// 2026-12-15T09:30:01.250Z
const Clock::time_point kTime = Clock::from_time_t(1797327001) + std::chrono::milliseconds(250);

// The locale belongs to the whole process, so each test puts back the one it found.
class GermanLocale : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string because a later setlocale() may overwrite the text its result
        // points to.
        m_previous = std::setlocale(LC_ALL, nullptr);
        // A null result means that the locale is unknown and nothing was changed. TearDown() still
        // runs after the skip, which is why m_previous is filled first.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "the de_DE.UTF-8 locale is not generated on this machine (tools/setup makes it)";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_previous.c_str()); }

private:
    std::string m_previous;
};

// With a decimal comma, 2,4993896484375 would split the value in two and break the JSON.
TEST_F(GermanLocale, PointPayloadWritesNumbersWithAPoint)
{
    PointReading reading{.quality = Quality::Good, .value = 2.4993896484375, .unit = "V", .raw = 2047, .time = kTime};
    EXPECT_EQ(pointPayload(reading),
              R"({"value":2.4993896484375,"unit":"V","raw":2047,"time":"2026-12-15T09:30:01.250Z","quality":"good"})");
    EXPECT_EQ(numberText(-0.05), "-0.05");
    // Whole numbers get neither a decimal point nor an exponent.
    EXPECT_EQ(numberText(12000.0), "12000");
}

TEST(Payloads, UnknownValuesAreNullWithTheirQuality)
{
    // The reading does hold a value and a raw number, 3.0 and 5, but its quality decides: both
    // become null, while the unit stays.
    EXPECT_EQ(pointPayload({.quality = Quality::NoAnswer, .value = 3.0, .unit = "mA", .raw = 5, .time = kTime}),
              R"({"value":null,"unit":"mA","raw":null,"time":"2026-12-15T09:30:01.250Z","quality":"no answer"})");
    EXPECT_EQ(pointPayload({.quality = Quality::Exception, .time = kTime}),
              R"({"value":null,"unit":"","raw":null,"time":"2026-12-15T09:30:01.250Z","quality":"exception"})");
}

TEST(Payloads, StatusAndResultSayWhatHappened)
{
    EXPECT_EQ(statusPayload({.state = ModuleState::WrongModel, .model = 410, .expectedModel = 470,
                             .message = "reports \"410\"", .time = kTime}),
              R"({"state":"wrong model","model":410,"expected_model":470,"message":"reports \"410\"",)"
              R"("time":"2026-12-15T09:30:01.250Z"})");
    // The command is repeated as text, so the comma in "7,5" does no harm; done = false becomes
    // "refused".
    EXPECT_EQ(resultPayload({.command = "7,5", .done = false, .reason = "not a number", .time = kTime}),
              R"({"command":"7,5","result":"refused","reason":"not a number","time":"2026-12-15T09:30:01.250Z"})");
}

TEST(Payloads, JsonStringsEscapeWhatCouldBreakThem)
{
    EXPECT_EQ(jsonString("a\"b\\c\nd\x01"), R"("a\"b\\c\nd\u0001")");
}

TEST(Topics, SitUnderThePrefixAndTheModule)
{
    // The prefix may itself have several levels.
    Topics topics("varnholt/hall-2");
    EXPECT_EQ(topics.point("tank", "ad1"), "varnholt/hall-2/tank/ad1");
    EXPECT_EQ(topics.status("tank"), "varnholt/hall-2/tank/status");
    EXPECT_EQ(topics.set("tank", "do1"), "varnholt/hall-2/tank/do1/set");
    EXPECT_EQ(topics.result("tank", "do1"), "varnholt/hall-2/tank/do1/result");
    EXPECT_EQ(topics.availability(), "varnholt/hall-2/availability");
    // Each + stands for exactly one level, here the module and the point.
    EXPECT_EQ(topics.allSets(), "varnholt/hall-2/+/+/set");
}

TEST(Topics, CommandTopicsNameTheirModuleAndPoint)
{
    Topics topics("v/h");
    auto target = topics.commandTarget("v/h/tank/do1/set");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->module, "tank");
    EXPECT_EQ(target->point, "do1");
    // Refused are topics without the set ending, with a level missing, empty or too many, and with
    // another prefix. "v/htank/do1/set" begins with the characters of the prefix, but the prefix
    // has to end at a slash.
    for (std::string_view other : {"v/h/tank/do1", "v/h/do1/set", "v/h//do1/set", "v/h/tank//set", "v/h/a/b/c/set",
                                   "v/htank/do1/set", "v/h/set", "v/h", "", "w/h/tank/do1/set"})
        EXPECT_FALSE(topics.commandTarget(other)) << other;
}

} // namespace
} // namespace gateway::mqtt
