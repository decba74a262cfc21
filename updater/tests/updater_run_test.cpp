// Whole runs in this process, from the command line through the file to the simulated
// module, with the pauses recorded instead of waited: what of a file reaches the module,
// and what the run says of the rest.
#include "updater_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "test_support.h"
#include "velkorsim_firmware/firmware_receiver.h"

namespace varnholt::updater {
namespace {

using namespace std::chrono_literals;
using velkorsim::firmware::FirmwareReceiver;
using velkorsim::firmware::ReceivedTransfer;
using velkorsim::firmware::ReceiverSettings;

enum class Path { Serial, Serial918x, Tcp };

struct RunCase {
    const char* what;
    const Edition& edition;
    Path path;
    std::string hex;
    std::map<std::uint16_t, std::uint8_t> received;  // all the module's memory holds afterwards
    std::string err;
};

std::unique_ptr<FirmwareReceiver> moduleFor(const RunCase& c) {
    const ReceiverSettings settings;
    if (c.path == Path::Tcp) {
        return FirmwareReceiver::onTcp(fixtures::processLoopbackAddress(), c.edition.tcpPort, settings);
    }
    return FirmwareReceiver::onPseudoTerminal(settings);
}

std::vector<std::string> argumentsFor(const RunCase& c, const FirmwareReceiver& module, const std::string& file) {
    if (c.path == Path::Tcp) return {"/i=" + fixtures::processLoopbackAddress(), "/a=1", file};
    std::vector<std::string> args{"/c=" + module.linePath(), "/b=9600", "/a=1"};
    if (c.path == Path::Serial918x) args.push_back("/t=918x");
    args.push_back(file);
    return args;
}

std::string srecCatText(const fixtures::TempDir& dir, const std::string& data, unsigned long offset,
                        const std::string& options) {
    std::ifstream file(fixtures::srecCatHexFile(dir, data, offset, options));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each path sends its own range; a file's bytes elsewhere -- below or above it, or past
// the image -- are counted in one line before the module is touched. A byte 0xFF is no
// data anywhere, and over TCP the byte at 0x0000 travels in the end frame.
TEST(UpdaterRun, ReachesTheModuleWithTheRangeItTakesAndSaysHowMuchIsLeft) {
    const fixtures::TempDir dir;
    const std::string file = (dir.path() / "fw.hex").string();
    // srec_cat's usual file: an extended linear address record first, a start address record last.
    const std::string srecData("\x5A\x00\x7E\xA5", 4);
    const RunCase cases[] = {
        {"standard layout", kRiftup, Path::Serial,
         ":0200010011220C\n:010100003300\n:0118FF004400\n:0219000055FF00\n:0190000077D8\n:00000001FF\n",
         {{0x0100, 0x33}, {0x18FF, 0x44}},
         "riftup: 4 bytes of " + file + " lie outside 0x0003-0x18FF and are not sent\n"},
        {"918x layout", kRiftup, Path::Serial918x, ":027F00001122EE\n:00000001FF\n", {{0x7F00, 0x11}},
         "riftup: 1 byte of " + file + " lies outside 0x0000-0x7F00 and is not sent\n"},
        {"older edition", kVelriftup, Path::Serial, ":010003001100\n:011900002200\n:012000003300\n:00000001FF\n",
         {{0x0003, 0x11}}, "velriftup: 2 bytes of " + file + " lie outside 0x0003-0x18FF and are not sent\n"},
        {"TCP", kRiftup, Path::Tcp, ":010000005A00\n:0107FF001100\n:010800002200\n:00000001FF\n",
         {{0x0800, 0x22}}, "riftup: 1 byte of " + file + " lies outside 0x0800-0x7FFF and is not sent\n"},
        {"all in range", kRiftup, Path::Serial, ":0218FE001122EE\n:00000001FF\n", {{0x18FE, 0x11}, {0x18FF, 0x22}},
         ""},
        {"srec_cat's usual file in the 918x layout", kRiftup, Path::Serial918x,
         srecCatText(dir, srecData, 0x0100, "-execution-start-address=0x0100"),
         {{0x0100, 0x5A}, {0x0101, 0x00}, {0x0102, 0x7E}, {0x0103, 0xA5}}, ""},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto module = moduleFor(c);
        dir.write("fw.hex", c.hex);
        const std::vector<std::string> args = argumentsFor(c, *module, file);
        const std::vector<std::string_view> views(args.begin(), args.end());
        fixtures::RunRecord run;
        EXPECT_EQ(runUpdater(c.edition, views, run.environment()), kExitCompleted) << run.out;
        const ReceivedTransfer received = module->waitUntilIdle(5s);

        EXPECT_EQ(run.err, c.err);
        ASSERT_TRUE(received.faults.empty()) << received.faults.front().reason;
        EXPECT_TRUE(received.complete());
        std::vector<std::uint8_t> expected(velkorsim::firmware::kModuleMemorySize, kEmptyByte);
        for (auto [address, value] : c.received) expected[address] = value;
        EXPECT_EQ(received.image, expected);
        EXPECT_EQ(received.dataFrames, c.received.size());
    }
}

}  // namespace
}  // namespace varnholt::updater
