// corvex-record as a technician runs it, against simulated modules over Modbus TCP and on a
// serial line: what lands in the file, a module that falls silent and comes back, and the end.
#include "child_process.h"

#include <corvex/baud_codes.h>
#include <record/record.h>
#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>

namespace recorder::testing {
namespace {

using namespace std::chrono_literals;
using velkorsim::testing::ChildProcess;

const std::string kProgram = CORVEX_RECORD_PROGRAM;

// Gives each test its own running simulator, with a model 420 module as slave 2 on a TCP endpoint,
// and an empty temporary folder for its files.
class RecorderProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 asks the system for a free port; tcpModule() looks up the one it gave.
        velkorsim::Result<velkorsim::TransportId> tcp = m_sim.openTcp("127.0.0.1", 0);
        ASSERT_TRUE(tcp) << tcp.error();
        m_tcp = *tcp;
        auto relay = m_sim.addModule(m_tcp, 420, {.slaveId = 2});
        ASSERT_TRUE(relay) << relay.error();
        m_relay = *relay;
        ASSERT_TRUE(m_sim.start());
        // mkdtemp replaces the six X in place, so it needs a writable string, and `pattern` holds
        // the real folder name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "recorder_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        // With an error_code remove_all reports a failure there instead of throwing, so a folder
        // that cannot be removed does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // ADDRESS:PORT@ID=POINTS of a module of the TCP endpoint.
    std::string tcpModule(int slaveId, const std::string& points) const
    {
        return "127.0.0.1:" + std::to_string(*m_sim.tcpPort(m_tcp)) + "@" + std::to_string(slaveId) + "=" + points;
    }

    velkorsim::Simulator m_sim;
    velkorsim::TransportId m_tcp;
    velkorsim::ModuleId m_relay;
    std::filesystem::path m_folder;
};

// The next line of the recording for which `wanted` holds, within `wait`.
std::optional<std::string> lineWhere(ChildProcess& recorder, const std::function<bool(const std::string&)>& wanted,
                                     std::chrono::milliseconds wait = 30s)
{
    // One deadline for the whole search, not for each line: if lines that do not match have used
    // 12 s of 30 s, the next read may wait 18 s. Otherwise a recorder that keeps writing other
    // lines would hold the test forever.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        std::optional<std::string> line = left > 0ms ? recorder.readLine(left) : std::nullopt;
        // An empty `line` means that time ran out or no line came, and it is returned as such, so
        // callers can test the result for success.
        if (!line || wanted(*line))
            return line;
    }
}

TEST_F(RecorderProgram, SigtermEndsTheRecordingWithEveryLineWhole)
{
    const auto file = m_folder / "trend.csv";
    ChildProcess recorder({kProgram, "--period", "10ms", "--tcp", tcpModule(2, "di1-8"), "-o", file.string()});
    ASSERT_TRUE(recorder.started());
    // Waits until the module has been asked 20 times, so that the signal comes in the middle of a
    // recording and not during the start.
    ASSERT_TRUE(m_sim.waitForRequests(20, 30s));
    recorder.signal(SIGTERM);
    // Being told to stop is an ordinary end, hence status 0.
    EXPECT_EQ(recorder.wait(30s), 0);

    auto read = record::readFile(file);
    ASSERT_TRUE(std::holds_alternative<record::RecordFile>(read)) << std::get<record::Error>(read).message;
    const auto& samples = std::get<record::RecordFile>(read).samples;
    EXPECT_FALSE(std::get<record::RecordFile>(read).lastLineCut);
    // At least one full reading, or the checks below would say little. The recorder looks for a
    // stop between modules and not between the samples of a reading, so with one module of eight
    // points 24 samples are possible and 27 are not.
    ASSERT_GE(samples.size(), 8u);
    // Every reading of the module is whole: its eight inputs, di1 to di8.
    EXPECT_EQ(samples.size() % 8, 0u);
    EXPECT_EQ(samples.back().point, "di8");
}

TEST_F(RecorderProgram, ASilentModuleGivesGapLinesAndItsValuesAgainWhenItAnswers)
{
    ASSERT_TRUE(m_sim.setInputPin(m_relay, 1, true));
    ChildProcess recorder({kProgram, "--period", "50ms", "--tcp", tcpModule(2, "di1")});
    ASSERT_TRUE(recorder.started());
    // readLine takes off the line feed but leaves the carriage return, since the CSV lines end in
    // both.
    EXPECT_EQ(recorder.readLine(30s), std::string(record::kCsvHeader) + "\r");
    // After the model and point come the raw reading and the value, both 1, an empty unit, the
    // status and an empty reason.
    const auto okLine = [](const std::string& line) { return line.find(",420,di1,1,1,,ok,\r") != std::string::npos; };
    // A good line has to come before the fault is set: a module that is silent at the start is
    // refused, and no gap line would be written.
    ASSERT_TRUE(lineWhere(recorder, okLine));

    ASSERT_TRUE(m_sim.setFault(m_relay, velkorsim::Fault::noReply()));
    // Good lines written before the fault may still be waiting to be read, so the search passes
    // over them.
    const std::optional<std::string> gap =
        lineWhere(recorder, [](const std::string& line) { return line.find(",gap,") != std::string::npos; });
    ASSERT_TRUE(gap);
    // The gap line still names model 420, which the recorder remembers from earlier readings,
    // while raw reading, value and unit are empty. The reason after "gap," is left open.
    EXPECT_NE(gap->find(",2,420,di1,,,,gap,"), std::string::npos) << *gap;

    ASSERT_TRUE(m_sim.setFault(m_relay, velkorsim::Fault::none()));
    // Lines are read in the order written, so an ok line found now was written after the gap,
    // which shows that the recorder took the module up again without a restart.
    EXPECT_TRUE(lineWhere(recorder, okLine));
    recorder.signal(SIGINT);
    EXPECT_EQ(recorder.wait(30s), 0);
}

// A module on a serial line at its own rate and parity, reached with the line's settings given.
TEST_F(RecorderProgram, RecordsAModuleOnASerialLineAtItsRateAndParity)
{
    auto line = m_sim.openLine();
    ASSERT_TRUE(line) << line.error();
    // The simulator takes the rate as a baud code, so 19200 is looked up; the command line below
    // gives the plain rate and the word odd.
    auto module = m_sim.addModule(*line, 420, {.slaveId = 5, .baudCode = *corvex::baudCodeOfRate(19200),
                                               .parityCode = corvex::kParityOdd});
    ASSERT_TRUE(module) << module.error();
    ASSERT_TRUE(m_sim.setInputPin(*module, 2, true));
    const std::string path = *m_sim.linePath(*line);

    // Readings are due at 0, 100, 200 and 300 ms, at most four of two samples each. The check
    // below asks for two samples, one reading, so that a slow machine passes too.
    const auto finished = velkorsim::testing::runProgram(
        {kProgram, path + ":19200:odd@5=di1,di2", "--period", "100ms", "--duration", "350ms"}, 30s);
    EXPECT_EQ(finished.exitCode, 0) << finished.output;
    auto read = record::readText(finished.output);
    ASSERT_TRUE(std::holds_alternative<record::RecordFile>(read)) << std::get<record::Error>(read).message;
    const auto& samples = std::get<record::RecordFile>(read).samples;
    ASSERT_GE(samples.size(), 2u);
    // Samples follow the order of the points on the command line, so index 1 is di2 of the first
    // reading, the input set high. The time is copied from the sample itself because it cannot be
    // known beforehand; this leaves it out of the comparison.
    EXPECT_EQ(samples[1], (record::Sample{.time = samples[1].time, .link = path, .slaveId = 5, .model = 420,
                                          .point = "di2", .unit = "", .raw = 1, .value = 1, .gap = std::nullopt}));

    // At the wrong parity the module does not hear it, and the start says so.
    const auto unheard = velkorsim::testing::runProgram({kProgram, path + ":19200:even@5=di1"}, 30s);
    EXPECT_EQ(unheard.exitCode, 3);
    // The whole output is compared, so not even a CSV header may come before the message.
    EXPECT_EQ(unheard.output, "corvex-record: slave 5 on " + path + ": it does not answer\n");
}

// Whatever cannot be recorded is said before anything is written, with its own exit status.
TEST_F(RecorderProgram, RefusesWhatItCannotRecordWithAMessage)
{
    // `message` is the beginning of the expected output, not all of it: the TCP cases go on with a
    // port that differs from run to run.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // Status 3 is for a module or port that cannot be used at the start: nothing at slave 9, no
    // analog input on model 420, no such port. Status 1 is for output that fails: there the module
    // is found and read, and the message speaks of a recording that stopped. The recorder does not
    // create the missing folder.
    const std::vector<Case> cases = {
        {{"--tcp", tcpModule(9, "di1")}, 3, "corvex-record: slave 9 on 127.0.0.1:"},
        {{"--tcp", tcpModule(2, "ad1")}, 3, "corvex-record: slave 2 on 127.0.0.1:"},
        {{"/dev/no-such-port@1=di1"}, 3, "corvex-record: cannot open /dev/no-such-port: "},
        {{"--tcp", tcpModule(2, "di1"), "-o", (m_folder / "missing" / "trend.csv").string()}, 1,
         "corvex-record: recording stopped: cannot write " + (m_folder / "missing" / "trend.csv").string() +
             ": No such file or directory"},
    };
    for (const Case& refused : cases) {
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), refused.arguments.begin(), refused.arguments.end());
        const auto finished = velkorsim::testing::runProgram(argv, 30s);
        // EXPECT and not ASSERT, so that one wrong case does not keep the rest from being run.
        EXPECT_EQ(finished.exitCode, refused.exitCode) << finished.output;
        EXPECT_TRUE(finished.output.starts_with(refused.message)) << finished.output;
    }
}

} // namespace
} // namespace recorder::testing
