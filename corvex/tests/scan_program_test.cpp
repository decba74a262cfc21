// corvex-scan as a script runs it, against modules moved away on a simulated line.
#include "child_process.h"
#include "command_line.h"

#include <corvex/baud_codes.h>
#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace corvex::testing {
namespace {

using namespace std::chrono_literals;
using velkorsim::testing::ChildProcess;
using velkorsim::testing::runProgram;

const std::string kProgram = CORVEX_SCAN_PROGRAM;

// The test reads the error stream mixed in: the progress lines there are left out.
std::string withoutProgress(const std::string& output)
{
    // Works line by line. Without a final newline, find gives npos and the minimum falls back to
    // the last character, so the rest is still taken whole: in "ab\ncd" the pieces end at 3 and 5.
    // An empty output never enters the loop, so size() - 1 cannot wrap.
    std::string kept;
    for (size_t at = 0; at < output.size();) {
        const size_t end = std::min(output.find('\n', at), output.size() - 1) + 1;
        if (output.compare(at, 7, "trying ") != 0)
            kept += output.substr(at, end - at);
        at = end;
    }
    return kept;
}

// The next line that is not progress.
std::optional<std::string> readResult(ChildProcess& program)
{
    // An empty result also ends the loop and is handed to the caller, which must check it. The 30
    // seconds start anew with each progress line.
    std::optional<std::string> line;
    do
        line = program.readLine(30s);
    while (line && line->starts_with("trying "));
    return line;
}

// Puts two modules on one simulated line: slave 7 moved to 19200 baud and odd parity, slave 2 with
// just its ID set, which the tests find at 9600 without parity. A sweep must therefore change both
// rate and parity to see the two.
class ScanProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        velkorsim::Result<velkorsim::TransportId> line = m_sim.openLine();
        ASSERT_TRUE(line) << line.error();
        m_line = *line;
        ASSERT_TRUE(m_sim.addModule(*line, 420, {.slaveId = 7, .baudCode = *baudCodeOfRate(19200), .parityCode = kParityOdd}));
        ASSERT_TRUE(m_sim.addModule(*line, 410, {.slaveId = 2}));
        ASSERT_TRUE(m_sim.start());
        m_port = *m_sim.linePath(*line);
    }

    velkorsim::Simulator m_sim;
    velkorsim::TransportId m_line;
    std::string m_port;
};

TEST_F(ScanProgram, PrintsEachModuleWithItsSettingsAndExitsZero)
{
    // With no parity given, three are tried: 2 rates x 3 parities x 8 IDs make the 48 probes
    // expected below. The output is searched and not compared whole because progress lines are
    // mixed into it.
    const auto finished = runProgram({kProgram, m_port, "--rates", "9600,19200", "--ids", "1-8"}, 60s);

    EXPECT_EQ(finished.exitCode, 0) << finished.output;
    EXPECT_NE(finished.output.find("slave ID 2 at 9600 baud, parity none: model 410, interface 0, firmware 2\n"),
              std::string::npos) << finished.output;
    EXPECT_NE(finished.output.find("slave ID 7 at 19200 baud, parity odd: model 420, interface 0, firmware 2\n"),
              std::string::npos) << finished.output;
    EXPECT_NE(finished.output.find("2 modules found in 48 probes\n"), std::string::npos) << finished.output;
}

TEST_F(ScanProgram, JsonGivesOneObjectALineAndExitsOneWhenNothingAnswers)
{
    // One rate, one parity and one ID leave a single probe. Comparing the whole text also pins the
    // order of the fields, on which a script may rely.
    const auto found = runProgram({kProgram, m_port, "--json", "--rates", "19200", "--parity", "odd", "--ids", "7"}, 30s);
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(withoutProgress(found.output),
              "{\"type\":\"module\",\"slave_id\":7,\"rate\":19200,\"parity\":\"odd\",\"model\":420,\"interface\":0,\"firmware\":2}\n"
              "{\"type\":\"done\",\"found\":1,\"probes\":1,\"cancelled\":false,\"error\":null,\"rates_refused\":[]}\n");

    // No module is set to 38400 baud, so all three IDs stay silent. That is exit code 1 with a
    // null error: finding nothing is told apart from success but is not reported as an error.
    const auto none = runProgram({kProgram, m_port, "--json", "--rates", "38400", "--parity", "none", "--ids", "1-3"}, 30s);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(withoutProgress(none.output),
              "{\"type\":\"done\",\"found\":0,\"probes\":3,\"cancelled\":false,\"error\":null,\"rates_refused\":[]}\n");
}

// As through a converter that does not pass the rate on: the module answers at 9600 as well,
// and is listed once, at the rate it says it uses.
TEST_F(ScanProgram, ALineThatAnswersAtEveryRateListsAModuleOnceAtItsOwnRate)
{
    // Slave 7 now answers both probes, the first of them at 9600, yet the module line must carry
    // 19200, the rate read from the module. The extra line lists the rates in the order they were
    // tried.
    ASSERT_TRUE(m_sim.setAnyRate(m_line, true));
    const auto json = runProgram({kProgram, m_port, "--json", "--rates", "9600,19200", "--parity", "odd", "--ids", "7"}, 30s);
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(withoutProgress(json.output),
              "{\"type\":\"module\",\"slave_id\":7,\"rate\":19200,\"parity\":\"odd\",\"model\":420,\"interface\":0,\"firmware\":2}\n"
              "{\"type\":\"several_rates\",\"slave_id\":7,\"answered_at\":[9600,19200],\"rate\":19200}\n"
              "{\"type\":\"done\",\"found\":1,\"probes\":2,\"cancelled\":false,\"error\":null,\"rates_refused\":[]}\n");

    const auto text = runProgram({kProgram, m_port, "--rates", "9600,19200,38400", "--parity", "odd", "--ids", "7"}, 30s);
    EXPECT_EQ(withoutProgress(text.output),
              "slave ID 7 at 19200 baud, parity odd: model 420, interface 0, firmware 2\n"
              "slave ID 7 answered at 9600, 19200 and 38400 baud alike; it uses 19200 baud\n"
              "1 module found in 3 probes\n");
}

TEST_F(ScanProgram, AnInterruptEndsTheSweepWithWhatWasFound)
{
    // Without --ids or --parity the sweep is long, so it is still running when the signal arrives.
    // Slave 7 uses 19200 baud, which is not in the list, so the count stays at one wherever the
    // interrupt lands.
    ChildProcess scan({kProgram, m_port, "--rates", "9600,1200"});
    ASSERT_TRUE(scan.started());
    std::optional<std::string> first = readResult(scan);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("slave ID 2 at 9600 baud")) << *first;
    scan.signal(SIGINT);
    std::optional<std::string> summary = readResult(scan);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->starts_with("1 module found in ")) << *summary;
    EXPECT_TRUE(summary->ends_with("; interrupted")) << *summary;
    // 128 plus 2, the number of SIGINT: the shell's convention for a program ended by that signal.
    EXPECT_EQ(scan.wait(5s), 130);
}

TEST(ScanCommandLine, RefusesWhatCannotBeSwept)
{
    // Each entry breaks one rule: no port, two ports, a rate not offered, a rate given twice, an
    // unknown parity, IDs below 1, reversed or above 247, a zero turnaround, an option without its
    // value, an unknown option.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"ttyUSB0", "ttyUSB1"},
        {"ttyUSB0", "--rates", "76800"},
        {"ttyUSB0", "--rates", "9600,9600"},
        {"ttyUSB0", "--parity", "mark"},
        {"ttyUSB0", "--ids", "0-10"},
        {"ttyUSB0", "--ids", "20-10"},
        {"ttyUSB0", "--ids", "1-248"},
        {"ttyUSB0", "--turnaround", "0"},
        {"ttyUSB0", "--ids"},
        {"ttyUSB0", "--fast"},
    };
    for (const auto& arguments : refused) {
        auto parsed = scan::parseCommandLine(arguments);
        EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << ::testing::PrintToString(arguments);
    }
    const std::vector<std::string> single = {"COM3", "--ids", "12", "--parity", "odd", "--first"};
    auto parsed = scan::parseCommandLine(single);
    // A refused command line holds its message as a string. The std::get in the failure text runs
    // only when the assertion fails; on a parsed command it would throw.
    ASSERT_TRUE(std::holds_alternative<scan::ScanCommand>(parsed)) << std::get<std::string>(parsed);
    const scan::ScanCommand& command = std::get<scan::ScanCommand>(parsed);
    EXPECT_EQ(command.options.firstSlaveId, 12);
    EXPECT_EQ(command.options.lastSlaveId, 12);
    EXPECT_EQ(command.options.parities, std::vector<PortParity>{PortParity::Odd});
    EXPECT_TRUE(command.options.stopAtFirst);
}

} // namespace
} // namespace corvex::testing
