/*
 * Checks parseCommandLine with two tables: argument lines it must accept, with the settings they
 * yield, and lines it must refuse, with what was printed before the refusal. Each case is one
 * string that split cuts at white space, so an argument in these tables cannot contain a blank.
 * Printed text is collected through a Console without an error sink, because the parser is
 * expected to hand its errors back in the result.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace varnholt::updater {
namespace {

// The returned views point into storage, so the caller owns it and must keep it unchanged while
// they are in use. All words are stored before the first view is made, since a growing vector
// moves its strings and would leave earlier views dangling.
std::vector<std::string_view> split(const std::string& line, std::vector<std::string>& storage) {
    std::istringstream words(line);
    for (std::string word; words >> word;) storage.push_back(word);
    return {storage.begin(), storage.end()};
}

// One accepted line and its settings. Fields that the form does not use keep their empty values: a
// TCP line has comPort 0, no device and baud 0, a serial line has no ip. A serial line with a
// device path also has comPort 0.
struct Accepted {
    const char* args;
    unsigned comPort;
    const char* device;
    unsigned baud;
    int address;
    const char* ip;
    const char* file;
    Layout layout;
};

TEST(CommandLine, AcceptsTheFormsAndReadsTheirValues) {
    // Numbers end at the first character that does not fit, so "12abc" is port 12 and "+19200x" is
    // 19200 baud. Port n becomes /dev/ttyS(n-1). The layout needs only the beginning "918x" in
    // either case: "918xyz" selects it, while "9180" and an empty value leave the standard one. An
    // address text is not checked here, which is why "not.an.address" passes.
    const Accepted cases[] = {
        {"/c=3 /b=9600 /a=1 fw.hex", 3, "/dev/ttyS2", 9600, 1, "", "fw.hex", Layout::Standard},
        {"/C=3 /B=9600 /A=1 fw.hex", 3, "/dev/ttyS2", 9600, 1, "", "fw.hex", Layout::Standard},
        {"/c=255 /b=300 /a=247 f", 255, "/dev/ttyS254", 300, 247, "", "f", Layout::Standard},
        {"/c=12abc /b=+19200x /a=5 f", 12, "/dev/ttyS11", 19200, 5, "", "f", Layout::Standard},
        {"/c=/dev/ttyUSB0 /b=115200 /a=2 f", 0, "/dev/ttyUSB0", 115200, 2, "", "f", Layout::Standard},
        {"/c=1 /b=230400 /a=1 /t=918x f", 1, "/dev/ttyS0", 230400, 1, "", "f", Layout::Model918x},
        {"/c=1 /b=230600 /a=1 /T=918X f", 1, "/dev/ttyS0", 230600, 1, "", "f", Layout::Model918x},
        {"/c=1 /b=9600 /a=1 /t=918xyz f", 1, "/dev/ttyS0", 9600, 1, "", "f", Layout::Model918x},
        {"/c=1 /b=9600 /a=1 /t=9180 f", 1, "/dev/ttyS0", 9600, 1, "", "f", Layout::Standard},
        {"/c=1 /b=9600 /a=1 /t= f", 1, "/dev/ttyS0", 9600, 1, "", "f", Layout::Standard},
        {"/c=1 /b=9600 /a=1 fw.hex anything", 1, "/dev/ttyS0", 9600, 1, "", "fw.hex", Layout::Standard},
        {"/i=192.168.1.10 /a=9 fw.hex", 0, "", 0, 9, "192.168.1.10", "fw.hex", Layout::Standard},
        {"/I=255.255.255.255 /A=1 f", 0, "", 0, 1, "255.255.255.255", "f", Layout::Standard},
        {"/i=not.an.address /a=1 f", 0, "", 0, 1, "not.an.address", "f", Layout::Standard},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.args);
        std::vector<std::string> storage;
        std::string printed;
        const auto result = parseCommandLine(kRiftup, split(c.args, storage),
                                             {[&](std::string_view t) { printed += t; }, nullptr});
        // The message is evaluated only when the assertion fails, so std::get cannot throw for an
        // accepted line.
        ASSERT_TRUE(std::holds_alternative<RunSettings>(result)) << std::get<CommandLineError>(result).message;
        const auto& settings = std::get<RunSettings>(result);
        EXPECT_EQ(settings.comPort, c.comPort);
        EXPECT_EQ(settings.serialDevice, c.device);
        EXPECT_EQ(settings.baudRate, c.baud);
        EXPECT_EQ(settings.modbusAddress, c.address);
        EXPECT_EQ(settings.ipAddressText, c.ip);
        EXPECT_EQ(settings.firmwareFile, c.file);
        EXPECT_EQ(settings.layout, c.layout);
        // The TCP form echoes its address without a line end; the serial forms print nothing.
        EXPECT_EQ(printed, *c.ip ? "IPaddress=" + std::string(c.ip) : "");
    }
}

struct Refused {
    const Edition* edition;
    const char* args;
    const char* printed;  // what was printed before the error was found
};

TEST(CommandLine, RefusesWhatCannotRunSafely) {
    // Many cases sit just past a limit: unit 0 and 248 around 1 to 247, port 0 and 256 around 1 to
    // 255, 299 baud below 300, and 230601 above the 230600 that the 918x layout accepts. 230400
    // baud is refused without that layout. The echoed address in two TCP cases shows that /i= is
    // handled before the unit is found wrong.
    const Refused cases[] = {
        {&kRiftup, "", ""},
        {&kRiftup, "fw.hex", ""},
        {&kRiftup, "/c=1 /b=9600", ""},
        {&kRiftup, "/c=1 /b=9600 /a=1 /t=918x f extra", ""},
        {&kRiftup, "/c=1 /b=9600 /a=0 f", ""},
        {&kRiftup, "/c=1 /b=9600 /a=248 f", ""},
        {&kRiftup, "/c=0 /b=9600 /a=1 f", ""},
        {&kRiftup, "/c=256 /b=9600 /a=1 f", ""},
        {&kRiftup, "/c=-3 /b=9600 /a=1 f", ""},
        {&kRiftup, "/c= /b=9600 /a=1 f", ""},
        {&kRiftup, "/c=1 /b=299 /a=1 f", ""},
        {&kRiftup, "/c=1 /b=230400 /a=1 f", ""},
        {&kRiftup, "/c=1 /b=230601 /a=1 /t=918x f", ""},
        {&kRiftup, "/c3 /b=9600 /a=1 f", ""},
        {&kRiftup, "/c=1 /b9600 /a=1 f", ""},
        {&kRiftup, "/c=1 /b=9600 /a1 f", ""},
        {&kRiftup, "/c=1 /b=9600 /a=1 /t f", ""},
        {&kRiftup, "/c=1 /b=9600 /a=1 /tx f", ""},
        // An argument that is not the option due in its place leaves that value unset.
        {&kRiftup, "COM1 /b=9600 /a=1 f", ""},
        {&kRiftup, "/c=1 9600 /a=1 f", ""},
        {&kRiftup, "/c=1 /b=9600 1 f", ""},
        {&kRiftup, "/a=1 /i=10.0.0.1 f", ""},
        {&kRiftup, "/i10.0.0.1 /a=1 f", ""},
        {&kRiftup, "/i=1234567890123456 /a=1 f", ""},
        {&kRiftup, "/i=10.0.0.1 /a=0 f", "IPaddress=10.0.0.1"},
        {&kRiftup, "/i=10.0.0.1 f /a=1", "IPaddress=10.0.0.1"},
        {&kVelriftup, "/c=1 /b=9600 /a=1 /t=918x f", ""},
        {&kVelriftup, "/c=1 /b=230400 /a=1 f", ""},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.edition->programName) + " " + c.args);
        std::vector<std::string> storage;
        std::string printed;
        const auto result = parseCommandLine(*c.edition, split(c.args, storage),
                                             {[&](std::string_view t) { printed += t; }, nullptr});
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(result));
        EXPECT_FALSE(std::get<CommandLineError>(result).message.empty());
        EXPECT_EQ(printed, c.printed);
    }
}

TEST(CommandLine, TakesAnAddressTextOfFifteenCharacters) {
    std::vector<std::string> storage;
    const auto result =
        parseCommandLine(kRiftup, split("/i=123.123.123.12 /a=1 f", storage), {[](std::string_view) {}, nullptr});
    ASSERT_TRUE(std::holds_alternative<RunSettings>(result));
    EXPECT_EQ(std::get<RunSettings>(result).ipAddressText, "123.123.123.12");
}

}  // namespace
}  // namespace varnholt::updater
