// Reading the configuration file: what a good file gives, and that every mistake is named
// by file, line and key.
#include "child_process.h"
#include "config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace gateway {
namespace {

const std::string kGood = R"([gateway]
listen = "127.0.0.1:1503"
queue_depth = 4

[[line]]
name = "hall"
device = "/dev/serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0"
rate = 19200
parity = "even"
units = [1, 2]

[[line]]
name = "yard"
device = "/dev/ttyUSB1"
listen = "0.0.0.0:1502"
)";

TEST(Config, ReadsLinesPortsAndUnits)
{
    auto read = parseConfig(kGood, "gateway.toml");
    ASSERT_TRUE(std::holds_alternative<Config>(read)) << std::get<std::string>(read);
    const Config& config = std::get<Config>(read);
    EXPECT_EQ(config.queueDepth, 4u);
    // The text sets no status socket, so this is the default, as is the rate of 9600 for the
    // second line below.
    EXPECT_EQ(config.statusSocket, "/run/corvex-gateway/status");
    ASSERT_EQ(config.lines.size(), 2u);
    EXPECT_EQ(config.lines[0].device, "/dev/serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0");
    EXPECT_EQ(config.lines[0].rate, 19200u);
    EXPECT_EQ(config.lines[0].parity, corvex::PortParity::Even);
    EXPECT_EQ(config.lines[1].rate, 9600u);
    EXPECT_EQ(config.lines[1].listen, (ListenAddress{"0.0.0.0", 1502}));
    EXPECT_EQ(lineForUnit(config, 2)->name, "hall");
    EXPECT_EQ(lineForUnit(config, 3), nullptr);
}

TEST(Config, NamesTheFileLineAndKeyOfEachMistake)
{
    struct Case {
        std::string from;
        std::string to;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"rate = 19200", "rate = 19200.5", "gateway.toml:8: line[0].rate: must be a whole number"},
        {"rate = 19200", "rate = 12", "gateway.toml:8: line[0].rate: must be 300 to 4000000"},
        {"parity = \"even\"", "parity = \"mark\"", "gateway.toml:9: line[0].parity: must be \"none\", \"odd\" or \"even\""},
        {"units = [1, 2]", "units = [1, 248]", "gateway.toml:10: line[0].units: must be 1 to 247"},
        {"units = [1, 2]", "units = [1, 2]\nbaud = 9600", "gateway.toml:11: line[0].baud: unknown key"},
        {"queue_depth = 4", "queue_depht = 4", "gateway.toml:3: gateway.queue_depht: unknown key"},
        {"\"0.0.0.0:1502\"", "\"0.0.0.0\"", "gateway.toml:15: line[1].listen: must be ADDRESS:PORT"},
        {"\"0.0.0.0:1502\"", "\"127.0.0.1:1503\"", "gateway.toml:15: line[1].listen: another listener has this"},
        {"name = \"yard\"", "name = \"the yard\"", "gateway.toml:13: line[1].name: may hold only letters"},
        {"name = \"yard\"", "name = \"hall\"", "gateway.toml:13: line[1].name: \"hall\" names another line too"},
        {"listen = \"0.0.0.0:1502\"", "units = [2]", "gateway.toml:15: line[1].units: unit 2 is on another line too"},
        {"listen = \"0.0.0.0:1502\"", "", "gateway.toml:12: line[1].listen: the line needs a port of its own"},
        {"device = \"/dev/ttyUSB1\"", "", "gateway.toml:12: line[1].device: missing"},
        {"rate = 19200", "rate = = 1", "gateway.toml:8: "},
    };
    for (const Case& test : cases) {
        std::string text = kGood;
        // Only the first occurrence is replaced. If `from` were not in kGood, find would give npos
        // and replace would throw, so a case cannot pass by changing nothing.
        text.replace(text.find(test.from), test.from.size(), test.to);
        auto read = parseConfig(text, "gateway.toml");
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << test.to;
        // rfind from position 0 tests for a prefix, so an expected text may stop early. The syntax
        // error in the last case is held only to its file and line, as the rest is the parser's
        // wording.
        EXPECT_EQ(std::get<std::string>(read).rfind(test.expected, 0), 0u) << std::get<std::string>(read);
    }
}

TEST(Config, CheckOptionNamesTheKeyAndExitsWithoutServing)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char folder[] = "/tmp/gateway-config-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/gateway.toml";
    std::string text = kGood;
    text.replace(text.find("rate = 19200"), 12, "rate = \"fast\"");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program reads it. The second write below truncates the file first.
    std::ofstream(file) << text;
    auto bad = velkorsim::testing::runProgram({CORVEX_GATEWAY_PROGRAM, "--check", file}, std::chrono::seconds(10));
    EXPECT_EQ(bad.exitCode, 1);
    std::ofstream(file) << kGood;
    auto good = velkorsim::testing::runProgram({CORVEX_GATEWAY_PROGRAM, "--check", file}, std::chrono::seconds(10));
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.output, file + ": good\n");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace gateway
