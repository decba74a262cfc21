// `tessaro --demo` run as a user runs it, ended by a signal as a closed terminal or a
// desktop's log-out ends it.
#include "child_process.h"

#include <corvex/simulated_usb.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(DemoProgram, EveryStopSignalTakesTheControlSocketAndTheUsbDevicesAway)
{
    // Every test program announces its simulated USB devices in a folder of its own, which
    // the program started here inherits.
    const std::filesystem::path usbFolder = corvex::simulatedUsbDirectory();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        velkorsim::testing::ChildProcess tessaro({TESSARO_PROGRAM, "--demo"});
        ASSERT_TRUE(tessaro.started());
        std::string controlSocket;
        std::string printed;
        static const std::regex controlLine(R"(^Control socket (\S+) )");
        while (auto line = tessaro.readLine(10s)) {
            printed += *line + "\n";
            std::smatch match;
            if (std::regex_search(*line, match, controlLine)) {
                controlSocket = match[1];
                break;
            }
        }
        ASSERT_FALSE(controlSocket.empty()) << "tessaro --demo printed no control socket:\n" << printed;
        ASSERT_FALSE(std::filesystem::is_empty(usbFolder)) << "the demo announced no USB device";

        tessaro.signal(signal);
        EXPECT_EQ(tessaro.wait(10s), 0);
        EXPECT_FALSE(std::filesystem::exists(controlSocket)) << controlSocket;
        EXPECT_FALSE(std::filesystem::exists(usbFolder)) << "announced USB devices are left in " << usbFolder;
    }
}

} // namespace
