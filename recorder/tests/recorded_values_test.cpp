// The values in a record are those of the value rules for the raw readings the modules gave,
// over models, A/D ranges and every kind of point.
#include "child_process.h"

#include <corvex/CorvexW32.h>
#include <record/record.h>
#include <values/analog_exchanges.h>
#include <values/analog_outputs.h>
#include <values/point_writer.h>
#include <values/points.h>
#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <map>

namespace recorder::testing {
namespace {

using namespace std::chrono_literals;

// Run as a child process, so that the values pass through the command line, the link and the
// output format before they are compared.
const std::string kProgram = CORVEX_RECORD_PROGRAM;
// The simulated module, the test's own writes and the command line must all use this same ID.
constexpr int kSlave = 3;

// What a module is set to: A/D channels with their range code and raw reading, and outputs
// set to a value in units.
struct AdSetting {
    // Counted from 1, as in ad1; the configuration's array counts from 0.
    int channel;
    uint8_t range;
    uint16_t raw;
};

struct ValueCase {
    uint16_t model;
    std::vector<AdSetting> analogInputs;
    std::vector<std::pair<values::Point, double>> outputs;
    std::vector<std::string> inputsHigh;  // digital inputs set high, such as "di2"
    // Name the points singly, with commas and without ranges: the last check of the test counts
    // commas, so di1-3 would count as one point and not three.
    std::string points;                   // as the command line names them
};

class RecordedValues : public ::testing::TestWithParam<ValueCase> {};

// Sets up a simulated module, records it briefly, then works out each value again from the
// recorded raw reading with values::pointValue and compares the two.
TEST_P(RecordedValues, EqualTheValueRulesForTheRawReadings)
{
    const ValueCase& setting = GetParam();
    velkorsim::Simulator sim;
    // Port 0 lets the system pick a free one, so that tests can run side by side; the number is
    // asked for once the simulator has started.
    auto tcp = sim.openTcp("127.0.0.1", 0);
    ASSERT_TRUE(tcp) << tcp.error();
    auto module = sim.addModule(*tcp, setting.model, {.slaveId = kSlave});
    ASSERT_TRUE(module) << module.error();
    // Models without analog outputs skip this. The first of the two ranges is the one the expected
    // values below are worked out with, and da1 is the sole analog output in the cases.
    if (values::pointCount(setting.model, values::PointKind::AnalogOutput) > 0) {
        ASSERT_TRUE(sim.setDaConfiguration(*module, 0, values::kDaRange10Volts, values::kDaRange5Volts));
    }
    ASSERT_TRUE(sim.start());
    const std::string address = "127.0.0.1:" + std::to_string(*sim.tcpPort(*tcp));

    // Ranges and outputs are set as Tessaro sets them, through a link of the test's own.
    {
        // The link lives in this block alone, so it is gone before the recorder opens its own.
        CCorvexW32 link;
        std::string connection = "varnholt_tcp://" + address;
        ASSERT_EQ(link.Open(connection.data()), 0);
        ad_config_s configuration{};
        for (const AdSetting& input : setting.analogInputs) {
            // Channel 5 goes to range[4]. Channels the case does not name keep code 0 from the
            // empty initializer.
            configuration.range[input.channel - 1] = input.range;
            ASSERT_TRUE(sim.setAnalogInput(*module, input.channel, input.raw));
        }
        // The configuration is written once, after the loop has filled in every channel of the
        // case.
        if (!setting.analogInputs.empty()) {
            ASSERT_GE(values::writeConfiguration(link, {setting.model, kSlave}, configuration), 0);
        }
        values::PointWriter writer(link, kSlave);
        for (const auto& [point, value] : setting.outputs)
            ASSERT_EQ(writer.write(point, value), std::nullopt) << values::pointName(point);
    }
    for (const std::string& name : setting.inputsHigh)
        ASSERT_TRUE(sim.setInputPin(*module, std::get<values::Point>(values::parsePoint(name)).channel, true));

    // Without --period the recorder reads once a second, so a duration of 250ms gives one reading:
    // the next would be due at 1000ms, and the wait ends at 250ms. Without -o the record goes to
    // standard output, which is parsed below.
    const auto finished = velkorsim::testing::runProgram(
        {kProgram, "--tcp", address + "@" + std::to_string(kSlave) + "=" + setting.points, "--duration", "250ms",
         "--format", "jsonl"},
        30s);
    ASSERT_EQ(finished.exitCode, 0) << finished.output;
    auto read = record::readText(finished.output);
    ASSERT_TRUE(std::holds_alternative<record::RecordFile>(read)) << std::get<record::Error>(read).message;
    // emplace leaves an existing key alone, so the first sample of a point is kept if there are
    // more.
    std::map<std::string, record::Sample> first;
    for (const record::Sample& sample : std::get<record::RecordFile>(read).samples)
        first.emplace(sample.point, sample);

    const values::AnalogModel& analog = values::analogModel(setting.model);
    const values::ValueContext context{.model = setting.model, .resolution = analog.resolution, .shunt = analog.shunt};
    for (const auto& [name, sample] : first) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(sample.gap) << *sample.gap;
        EXPECT_EQ(sample.model, setting.model);
        const values::Point point = std::get<values::Point>(values::parsePoint(name));
        // The range code is filled in below for an analog input the case sets; other points leave
        // it at its default.
        values::PointScale scale{.analog = context, .daRange = values::kDaRange10Volts};
        for (const AdSetting& input : setting.analogInputs)
            if (point.kind == values::PointKind::AnalogInput && point.channel == input.channel) {
                scale.adRange = input.range;
                // For an analog input the raw reading must be the one given to the simulator. For
                // the other points it is taken as recorded, and the conversion to a value and unit
                // is what is compared.
                EXPECT_EQ(sample.raw, input.raw);
            }
        const std::optional<values::Quantity> expected = values::pointValue(point, scale, static_cast<uint16_t>(sample.raw));
        ASSERT_TRUE(expected);
        // Compared exactly, without a tolerance: the recorded text has to read back as the very
        // double that pointValue gives.
        EXPECT_EQ(sample.value, expected->value);
        EXPECT_EQ(sample.unit, expected->unit);
    }
    // Catches a point missing from the record, which the loop over `first` would pass over. For
    // model 470, 8 commas + 1 = 9 points.
    EXPECT_EQ(first.size(), static_cast<size_t>(std::count(setting.points.begin(), setting.points.end(), ',') + 1));
}

// The lambda names each test after its model, such as Model470. The names must be unique within
// the suite, so a second case for the same model needs a name that tells them apart. In the 470
// case di1 is set high and di2 left as it is, and channels 4 and 5 share range code 3 with two raw
// readings, 0x0800 and 0.
INSTANTIATE_TEST_SUITE_P(
    Models, RecordedValues,
    ::testing::Values(
        // Every range of the 470's list, digital points and a D/A output.
        ValueCase{470,
                  {{1, 0, 0x0800}, {2, 1, 0x0400}, {3, 2, 0x0FFF}, {4, 3, 0x0800}, {5, 3, 0}},
                  {{{values::PointKind::DigitalOutput, 2}, 1}, {{values::PointKind::AnalogOutput, 1}, 2.5}},
                  {"di1"},
                  "ad1,ad2,ad3,ad4,ad5,di1,di2,do2,da1"},
        ValueCase{170, {{1, 1, 0x0400}, {2, 0, 0x0FFF}}, {}, {}, "ad1,ad2"},
        ValueCase{370, {{1, 0, 0x0800}}, {}, {}, "ad1"},
        ValueCase{6520, {}, {{{values::PointKind::CurrentOutput, 1}, 12}, {{values::PointKind::CurrentOutput, 2}, 4}}, {},
                  "ma1,ma2"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return "Model" + std::to_string(info.param.model); });

} // namespace
} // namespace recorder::testing
