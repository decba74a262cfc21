// The updater Tessaro starts for a module and the argument list it hands over: one
// argument per item, whatever the firmware path holds, and none for a link the updaters
// cannot reach.
#include <tessaro/updater_launch.h>

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

// Whole lists are compared, so order counts as well as content: the link first, then the baud rate
// on a serial link only, then the slave ID, and the path last.
TEST(UpdaterLaunch, ArgumentsNameTheLinkTheSlaveIdAndThePathWhole)
{
    struct Case {
        const char* what;
        tessaro::UpdaterTarget target;
        std::string path;
        // No value means that no list is expected at all, which differs from an empty list.
        std::optional<Arguments> expected;
    };
    const Case cases[] = {
        {"TCP", {.linkKind = 1, .linkAddress = "192.168.1.20", .slaveId = 1, .model = 110}, "/fw/110.hex",
         Arguments{"/i=192.168.1.20", "/a=1", "/fw/110.hex"}},
        {"TCP through a test port", {.linkKind = 1, .linkAddress = "127.0.0.9:1502", .slaveId = 3, .model = 410},
         "a.hex", Arguments{"/i=127.0.0.9", "/a=3", "a.hex"}},
        {"serial COM3", {.linkKind = 0, .linkAddress = "varnholt_rtu://COM3", .slaveId = 5, .baudRate = 9600, .model = 410},
         "/fw/410.hex", Arguments{"/c=3", "/b=9600", "/a=5", "/fw/410.hex"}},
        {"serial path", {.linkKind = 0, .linkAddress = "varnholt_rtu:///dev/pts/7", .slaveId = 247, .baudRate = 115200},
         "-x.hex", Arguments{"/c=/dev/pts/7", "/b=115200", "/a=247", "-x.hex"}},
        {"path a shell would split", {.linkKind = 1, .linkAddress = "10.0.0.1", .slaveId = 2},
         "/tmp/my \"fw\"; rm -rf $(ls).hex", Arguments{"/i=10.0.0.1", "/a=2", "/tmp/my \"fw\"; rm -rf $(ls).hex"}},
        {"USB device", {.linkKind = 0, .linkAddress = "Tavrin Lite 0", .slaveId = 1}, "a.hex", std::nullopt},
        {"no link", {.linkKind = 0, .linkAddress = "", .slaveId = 1}, "a.hex", std::nullopt},
        {"no module chosen", {.linkKind = 1, .linkAddress = "10.0.0.1", .slaveId = -1}, "a.hex", std::nullopt},
        {"slave ID 248", {.linkKind = 1, .linkAddress = "10.0.0.1", .slaveId = 248}, "a.hex", std::nullopt},
        {"no file", {.linkKind = 1, .linkAddress = "10.0.0.1", .slaveId = 1}, "", std::nullopt},
    };
    // A failed row is reported under its label and the loop goes on, so one run shows each row
    // that fails.
    for (const Case& c : cases)
        EXPECT_EQ(tessaro::updaterArguments(c.target, c.path), c.expected) << c.what;
}

TEST(UpdaterLaunch, ModelsFrom200TakeTheEarlierUpdater)
{
    EXPECT_EQ(tessaro::updaterProgramName(110), "riftup");
    // 199 and 200 stand on either side of the switch, so a limit moved by one fails here.
    EXPECT_EQ(tessaro::updaterProgramName(199), "riftup");
    EXPECT_EQ(tessaro::updaterProgramName(200), "velriftup");
    EXPECT_EQ(tessaro::updaterProgramName(410), "velriftup");
}

} // namespace
