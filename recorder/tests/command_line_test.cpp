// The recorder's command line as a user types it, and the message for each mistake.
#include "command_line.h"

#include <gtest/gtest.h>

namespace recorder {
namespace {

using namespace std::chrono_literals;

// Takes the vector by value so that a test can write its arguments as a braced list. The list
// starts at the first argument, without the program's name.
std::variant<RecordCommand, std::string> parse(std::vector<std::string> arguments)
{
    return parseCommandLine(arguments);
}

// One command line mixes serial and TCP modules with options before, between and after them, so
// that a module's index in `modules` has to follow the order typed and not its kind.
TEST(RecordCommandLine, ReadsModulesOnSerialLinesAndTcpWithTheirPoints)
{
    // The first and third modules are on the same port in two spellings: /dev/ttyUSB0 with E, and
    // ttyUSB0 with even. They must agree in rate and parity, or the line would be refused.
    auto parsed = parse({"--period", "500ms", "/dev/ttyUSB0:19200:E@3=ad1,ad2", "--tcp", "10.0.0.5@1=di1-3",
                         "ttyUSB0:19200:even@4=ma1", "--tcp", "10.0.0.6:1502@2=do1", "-o", "trend.csv", "--rotate",
                         "hour"});
    // The text after << is evaluated only when the assertion fails. On success the variant holds
    // no string, and std::get would throw.
    ASSERT_TRUE(std::holds_alternative<RecordCommand>(parsed)) << std::get<std::string>(parsed);
    const RecordCommand& command = std::get<RecordCommand>(parsed);
    EXPECT_EQ(command.period, 500ms);
    EXPECT_EQ(command.output, "trend.csv");
    EXPECT_EQ(command.format, record::Format::Csv);
    EXPECT_EQ(command.rotation, record::Rotation::Hourly);
    ASSERT_EQ(command.modules.size(), 4u);
    EXPECT_EQ(command.modules[0].link.text(), "/dev/ttyUSB0");
    EXPECT_EQ(command.modules[0].link.rate, 19200u);
    EXPECT_EQ(command.modules[0].link.parity, corvex::PortParity::Even);
    EXPECT_EQ(command.modules[0].slaveId, 3);
    EXPECT_EQ(command.modules[0].points, (std::vector<std::string>{"ad1", "ad2"}));
    EXPECT_EQ(command.modules[1].link.connectionString(), "varnholt_tcp://10.0.0.5:502");
    // A range is spread into single names: di1-3 becomes di1, di2 and di3.
    EXPECT_EQ(command.modules[1].points, (std::vector<std::string>{"di1", "di2", "di3"}));
    EXPECT_TRUE(command.modules[2].link.sameLink(command.modules[0].link));
    EXPECT_EQ(command.modules[3].link.text(), "10.0.0.6:1502");
}

TEST(RecordCommandLine, DefaultsAndFormatFromTheFileName)
{
    // No --format here: JsonLines has to come from the ending .jsonl. Period, rate and parity are
    // left out too, so their defaults show.
    auto parsed = parse({"ttyS1@1=ad1", "--output", "night.jsonl", "--duration", "1.5min"});
    ASSERT_TRUE(std::holds_alternative<RecordCommand>(parsed)) << std::get<std::string>(parsed);
    const RecordCommand& command = std::get<RecordCommand>(parsed);
    EXPECT_EQ(command.period, 1s);
    // A time may have a fraction: 1.5 min is 1.5 * 60 = 90 s.
    EXPECT_EQ(command.duration, 90s);
    EXPECT_EQ(command.format, record::Format::JsonLines);
    EXPECT_EQ(command.modules[0].link.rate, 9600u);
    EXPECT_EQ(command.modules[0].link.parity, corvex::PortParity::None);
    // A port path may hold colons of its own.
    auto byPath = parse({"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0@1=di1"});
    ASSERT_TRUE(std::holds_alternative<RecordCommand>(byPath)) << std::get<std::string>(byPath);
    // The path must come back whole: its last pieces between colons, 2 and 1.0, are not to be
    // taken for a rate and a parity.
    EXPECT_EQ(std::get<RecordCommand>(byPath).modules[0].link.where, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0");
}

TEST(RecordCommandLine, MistakesGetAMessageSayingWhatIsWrong)
{
    // Each entry pairs the arguments with the exact message, so a change of wording has to be made
    // here too. Some mistakes show only after other steps: di1-4,di2 repeats a point once the
    // range is spread, and a bare ttyUSB0 clashes with ttyUSB0:19200 because it stands for 9600.
    // 5ms is a well-formed time, but below the 10ms minimum.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "which points of which module? Give one, for example ttyUSB0@3=ad1,ad2 (see --help)"},
        {{"ttyUSB0"}, "\"ttyUSB0\" is not a module: give PORT@ID=POINTS, for example ttyUSB0:9600:none@3=ad1,ad2"},
        {{"ttyUSB0:9601@3=ad1"}, "\"9601\" is not a rate of the baud list (1200 to 921600)"},
        {{"ttyUSB0@0=ad1"}, "\"0\" is not a slave ID from 1 to 247"},
        {{"ttyUSB0@3=ad0"}, "\"ad0\" is not a point such as ad1 or a range such as di1-8"},
        {{"ttyUSB0@3=di8-1"}, "\"di8-1\" is not a point such as ad1 or a range such as di1-8"},
        {{"ttyUSB0@3=di1-4,di2"}, "point di2 is given twice"},
        {{"ttyUSB0@3=ad1", "ttyUSB0@3=ad2"}, "slave 3 on /dev/ttyUSB0 is given twice; name all its points at once"},
        {{"ttyUSB0@3=ad1", "ttyUSB0:19200@4=ad2"}, "/dev/ttyUSB0 is given with two different rates or parities"},
        {{"--tcp", "10.0.0@1=di1"}, "\"10.0.0\" is not a dotted IPv4 address such as 10.0.0.5"},
        {{"--tcp", "10.0.0.5:0@1=di1"}, "\"0\" is not a TCP port from 1 to 65535"},
        {{"ttyUSB0@3=ad1", "--period", "5ms"}, "--period takes a time such as 500ms, 2s or 10min of at least 10ms, not \"5ms\""},
        {{"ttyUSB0@3=ad1", "--duration", "soon"}, "--duration takes a time such as 500ms, 2s or 10min, not \"soon\""},
        {{"ttyUSB0@3=ad1", "--rotate", "hour"}, "--rotate needs --output: standard output is one stream"},
        {{"ttyUSB0@3=ad1", "--rotate", "week", "-o", "x.csv"}, "--rotate takes none, hour or day, not \"week\""},
        {{"ttyUSB0@3=ad1", "--format", "xml"}, "--format takes csv or jsonl, not \"xml\""},
        {{"ttyUSB0@3=ad1", "--period"}, "--period needs a value (see --help)"},
        {{"ttyUSB0@3=ad1", "--fast"}, "unknown option \"--fast\" (see --help)"},
    };
    for (const auto& [arguments, message] : cases) {
        auto parsed = parse(arguments);
        // An accepted mistake ends the whole test here, since there is no message to compare; a
        // message that merely differs is reported below and the loop goes on.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << message;
        EXPECT_EQ(std::get<std::string>(parsed), message);
    }
}

} // namespace
} // namespace recorder
