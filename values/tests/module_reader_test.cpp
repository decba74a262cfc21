// Points read and set through a real link to simulated modules over Modbus TCP.
#include <values/analog_exchanges.h>
#include <values/analog_outputs.h>
#include <values/decimal_text.h>
#include <values/module_reader.h>
#include <values/point_writer.h>

#include <velkorsim/simulator.h>

#include <corvex/CorvexW32.h>

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using values::LinkStatus;
using values::Point;
using values::PointKind;

// Gives each test its own simulator, module and open link, so registers and faults set in one test
// do not reach the next. A test calls attach first, because the model differs from test to test.
class SimulatedModule : public testing::Test {
protected:
    // Returns void because the fatal ASSERT macros leave the function with a plain return.
    void attach(uint16_t model)
    {
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide. The number chosen is asked back below for the connection text.
        auto endpoint = m_sim.openTcp("127.0.0.1", 0);
        ASSERT_TRUE(endpoint) << endpoint.error();
        auto module = m_sim.addModule(*endpoint, model, {.slaveId = kSlave});
        ASSERT_TRUE(module) << module.error();
        m_module = *module;
        m_sim.start();
        std::string connection = "varnholt_tcp://127.0.0.1:" + std::to_string(*m_sim.tcpPort(*endpoint));
        ASSERT_EQ(m_link.Open(connection.data()), 0);
    }

    // The link is declared after the simulator and so is destroyed before it, while the other end
    // still exists.
    static constexpr int kSlave = 3;
    velkorsim::Simulator m_sim;
    velkorsim::ModuleId m_module;
    CCorvexW32 m_link;
};

// The mode and range are written to the module as its configuration; raw is what its converter
// then delivers.
struct AdCase {
    uint16_t model;
    uint8_t mode;
    uint8_t range;
    uint16_t raw;
    std::string shown;  // what the A/D page shows
};

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class AdReadings : public SimulatedModule, public testing::WithParamInterface<AdCase> {};

// The reader is given neither model, mode nor range, so it can only reach the right value by
// learning them from the module. Its result and the page's own text are both compared with the
// same expected string, which keeps the two from drifting apart.
TEST_P(AdReadings, EqualWhatThePageShows)
{
    const AdCase& c = GetParam();
    attach(c.model);
    ad_config_s configuration{};
    configuration.channel_mode = c.mode;
    // Ranges are indexed from 0 and points numbered from 1, so this is the range of channel 2. The
    // other channels stay at code 0, so in rows with another code, using a wrong channel's range
    // would show.
    configuration.range[1] = c.range;
    ASSERT_GE(values::writeConfiguration(m_link, {c.model, kSlave}, configuration), 0);
    ASSERT_TRUE(m_sim.setAnalogInput(m_module, 2, c.raw));

    values::ModuleReader reader(m_link, kSlave, {{PointKind::AnalogInput, 2}});
    const auto readings = reader.read();
    ASSERT_EQ(readings.size(), 1u);
    ASSERT_EQ(readings[0].status, LinkStatus::Ok) << readings[0].error;
    EXPECT_EQ(readings[0].raw, c.raw);
    // Checked before the dereference below, as a reading may come without a value.
    ASSERT_TRUE(readings[0].value);
    const values::ValueContext context{.model = c.model, .currentLoop = c.mode == values::kCurrentLoop,
                                       .resolution = values::analogModel(c.model).resolution,
                                       .shunt = values::analogModel(c.model).shunt};
    EXPECT_EQ(values::valueText(context, c.range, c.raw), c.shown);
    const values::Quantity& q = *readings[0].value;
    // Volts carry a sign even when positive and the loop currents do not, so the quantity itself
    // says which format applies.
    EXPECT_EQ((q.sign ? values::signedFixedText(q.value, q.decimals) : values::fixedText(q.value, q.decimals)) + " "
                  + std::string(q.unit),
              c.shown);
}

// Raw 0x0800 is 2048 of 4096 steps on code 0, so half of 5 V, but on code 3 it is the lowest
// signed value, -2048, and gives -10 V.
INSTANTIATE_TEST_SUITE_P(Models, AdReadings,
                         testing::Values(AdCase{470, 0, 0, 0x0800, "+2.500 V"}, AdCase{470, 0, 3, 0x0800, "-10.000 V"},
                                         AdCase{470, 0, 2, 0x0FFF, "+9.998 V"},
                                         AdCase{470, values::kCurrentLoop, 0, 0x0800, "10.040 mA"},
                                         AdCase{170, 0, 1, 0x0400, "+2.500 V"}, AdCase{370, 0, 0, 0x0800, "12.500 mA"}));

// Writes through the link and looks at the simulator directly, then reads back through the link,
// so matching errors in writer and reader cannot cancel out.
TEST_F(SimulatedModule, DigitalAndOutputPointsReadInOneExchangeEach)
{
    attach(470);
    ASSERT_TRUE(m_sim.setInputPin(m_module, 3, true));
    values::PointWriter writer(m_link, kSlave);
    EXPECT_EQ(writer.write({PointKind::DigitalOutput, 2}, 1), std::nullopt);
    EXPECT_TRUE(*m_sim.outputPin(m_module, 2));
    // The two outputs get different ranges on purpose: 2.5 V is position 1023 on 10 V but 2047 on
    // 5 V, so taking the other output's range would fail.
    ASSERT_TRUE(m_sim.setDaConfiguration(m_module, 0, values::kDaRange10Volts, values::kDaRange5Volts));
    EXPECT_EQ(writer.write({PointKind::AnalogOutput, 1}, 2.5), std::nullopt);
    EXPECT_EQ(*m_sim.holdingRegister(m_module, 1), values::positionOfVolts(values::kDaRange10Volts, 2.5));

    // Input 3 is asked before input 1, and only 3 is on, so the checks below also prove that
    // readings come back in the order requested.
    values::ModuleReader reader(m_link, kSlave,
                                {{PointKind::DigitalInput, 3}, {PointKind::DigitalInput, 1}, {PointKind::DigitalOutput, 2},
                                 {PointKind::AnalogOutput, 1}});
    const auto readings = reader.read();
    ASSERT_EQ(readings.size(), 4u);
    for (const auto& reading : readings)
        ASSERT_EQ(reading.status, LinkStatus::Ok) << values::pointName(reading.point) << ": " << reading.error;
    EXPECT_EQ(readings[0].value->value, 1);
    EXPECT_EQ(readings[1].value->value, 0);
    EXPECT_EQ(readings[2].value->value, 1);
    // Compared with the text of the raw position, not with 2.5: position 1023 reads back as 2.498
    // V.
    EXPECT_EQ(values::fixedText(readings[3].value->value, 3) + " " + std::string(readings[3].value->unit),
              values::daValueText(values::kDaRange10Volts, readings[3].raw) + " V");
}

// One reader is used throughout, so a timeout must not leave it or the link unusable.
TEST_F(SimulatedModule, ASilentModuleGivesNoAnswerThenValuesAgain)
{
    attach(470);
    ASSERT_TRUE(m_sim.setAnalogInput(m_module, 1, 0x0400));
    values::ModuleReader reader(m_link, kSlave, {{PointKind::AnalogInput, 1}});
    // Shows that the module answers before the fault is set; otherwise the timeout below could
    // have another cause.
    ASSERT_EQ(reader.read()[0].status, LinkStatus::Ok);
    ASSERT_TRUE(m_sim.setFault(m_module, velkorsim::Fault::noReply()));
    const auto silent = reader.read();
    EXPECT_EQ(silent[0].status, LinkStatus::TimedOut);
    EXPECT_EQ(silent[0].error, "no answer");
    EXPECT_FALSE(silent[0].value);
    ASSERT_TRUE(m_sim.setFault(m_module, velkorsim::Fault::none()));
    const auto back = reader.read();
    ASSERT_EQ(back[0].status, LinkStatus::Ok) << back[0].error;
    EXPECT_EQ(back[0].raw, 0x0400);
}

// The writer returns an error text, or nothing on success. The point's existence, its direction
// and its limits each have a refusal of their own.
TEST_F(SimulatedModule, WritesOutOfRangeAreRefusedAndNothingIsSent)
{
    attach(6520);
    values::PointWriter writer(m_link, kSlave);
    EXPECT_EQ(writer.write({PointKind::CurrentOutput, 1}, 3.9), "ma1: 3.9 mA is outside 4 to 20 mA");
    EXPECT_EQ(writer.write({PointKind::CurrentOutput, 1}, 20.5), "ma1: 20.5 mA is outside 4 to 20 mA");
    EXPECT_EQ(writer.write({PointKind::CurrentOutput, 9}, 5), "model 6520 has no point ma9");
    EXPECT_EQ(writer.write({PointKind::AnalogInput, 1}, 5), "ad1 is an input and cannot be set");
    // Register 1 holds the code of ma1, so it would have changed had either refused current been
    // sent.
    EXPECT_EQ(*m_sim.holdingRegister(m_module, 1), 0);
    EXPECT_EQ(writer.write({PointKind::CurrentOutput, 1}, 12), std::nullopt);
    // 12 mA is (12 - 4) / 16 of the span, half of 65536. That half is exact, so the reading below
    // can be compared with 12.0 without a tolerance.
    EXPECT_EQ(*m_sim.holdingRegister(m_module, 1), 32768);
    EXPECT_EQ(values::currentText(*m_sim.holdingRegister(m_module, 1)), "12.000 mA");

    values::ModuleReader reader(m_link, kSlave, {{PointKind::CurrentOutput, 1}});
    EXPECT_EQ(reader.read()[0].value->value, 12.0);
}

TEST(Points, NamesParseBackAndUnknownNamesAreRefused)
{
    // std::get throws if the parser returned its error text instead of a point, which fails the
    // test.
    for (const Point point : values::pointsOf(470))
        EXPECT_EQ(std::get<Point>(values::parsePoint(values::pointName(point))), point);
    EXPECT_EQ(values::pointCount(470, PointKind::AnalogInput), 16);
    EXPECT_EQ(values::pointCount(470, PointKind::AnalogOutput), 2);
    EXPECT_EQ(values::pointCount(6525, PointKind::CurrentOutput), 4);
    EXPECT_EQ(values::pointName({PointKind::DigitalOutput, 2}), "do2");
    // Numbers start at 1 and must be plain digits up to the end of the name, so a zero, a sign or
    // a trailing letter is refused.
    for (const char* bad : {"", "ad", "ad0", "xy1", "ad1x", "ad-1", "da+1"})
        EXPECT_TRUE(std::holds_alternative<std::string>(values::parsePoint(bad))) << bad;
}

} // namespace
