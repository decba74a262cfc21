// List positions, connection strings and the texts of the Host tab's device list.
#include <tessaro/connection_strings.h>
#include <tessaro/line_lists.h>
#include <tessaro/link_status.h>

#include <gtest/gtest.h>

namespace {

// Baud codes count from 1, so codes 1 to 13 map to positions 0 to 12, while parity codes count
// from 0 and equal their position. The values just outside each range must give nullopt rather
// than a clamped position.
TEST(LineLists, CodesOutsideTheirRangeSelectNothing)
{
    EXPECT_EQ(tessaro::listIndexOfBaudCode(1), 0);
    EXPECT_EQ(tessaro::listIndexOfBaudCode(13), 12);
    EXPECT_EQ(tessaro::listIndexOfBaudCode(0), std::nullopt);
    EXPECT_EQ(tessaro::listIndexOfBaudCode(14), std::nullopt);
    EXPECT_EQ(tessaro::listIndexOfParityCode(2), 2);
    EXPECT_EQ(tessaro::listIndexOfParityCode(3), std::nullopt);
    EXPECT_EQ(tessaro::listIndexOfParityCode(-1), std::nullopt);
    EXPECT_EQ(tessaro::portParityOfListIndex(1), corvex::PortParity::Odd);
    EXPECT_EQ(tessaro::portParityOfListIndex(3), std::nullopt);
}

TEST(LineLists, BaudListHasThirteenRatesWithout76800)
{
    const std::vector<std::string> rates = tessaro::baudRateListTexts();
    ASSERT_EQ(rates.size(), 13u);
    EXPECT_EQ(rates.front(), "1200");
    EXPECT_EQ(rates[4], "14400");
    EXPECT_EQ(rates.back(), "921600");
    EXPECT_EQ(tessaro::baudRateOfListIndex(6), 28800u);
    // Thirteen rates occupy positions 0 to 12, so 13 is the first position past the end.
    EXPECT_EQ(tessaro::baudRateOfListIndex(13), std::nullopt);
    // The arguments are list positions, not codes: 9600 is at position 3, just before the 14400 at
    // position 4. Each one is looked up separately, so an invalid value turns only its own half of
    // the text into "unknown".
    EXPECT_EQ(tessaro::lineSettingsText(3, 0), "9600 baud, no parity");
    EXPECT_EQ(tessaro::lineSettingsText(5, 2), "19200 baud, even parity");
    EXPECT_EQ(tessaro::lineSettingsText(-1, 3), "unknown baud, unknown parity");
    EXPECT_EQ(tessaro::baudRateOfListIndex(-1), std::nullopt);
}

TEST(ConnectionStrings, AreBuiltFromTheListTexts)
{
    EXPECT_EQ(tessaro::serialConnection("ttyUSB0"), "varnholt_rtu://ttyUSB0");
    // The text is appended to the prefix unchanged, so an absolute path produces three slashes in
    // a row.
    EXPECT_EQ(tessaro::serialConnection("/dev/pts/4"), "varnholt_rtu:///dev/pts/4");
    EXPECT_EQ(tessaro::tcpConnection("10.0.0.5"), "varnholt_tcp://10.0.0.5");
    EXPECT_EQ(tessaro::tavrinConnection(3), "Tavrin Lite 3");
}

TEST(ConnectionStrings, MessagesNameTheLinkAsTheUserChoseItNotTheLibrarysString)
{
    // Pairs the stored link address with the name that messages should show.
    struct Case {
        const char* kept;  // the session's link address
        const char* shown;
    };
    // The serial prefix is dropped and a bare device name gains "/dev/". COM numbers count from 1
    // and ttyS numbers from 0, so COM3 becomes /dev/ttyS2. Addresses and Tavrin names pass through
    // unchanged.
    for (const Case& c : {Case{"varnholt_rtu:///dev/pts/1", "/dev/pts/1"}, Case{"varnholt_rtu://ttyUSB0", "/dev/ttyUSB0"},
                          Case{"varnholt_rtu://COM3", "/dev/ttyS2"}, Case{"127.0.0.1:1502", "127.0.0.1:1502"},
                          Case{"Tavrin Lite 0", "Tavrin Lite 0"}}) {
        EXPECT_EQ(tessaro::linkShownName(c.kept), c.shown) << c.kept;
        EXPECT_EQ(tessaro::linkStatusText(tessaro::LinkStatus::TimedOut, 9, c.kept),
                  "Slave ID 9 on " + std::string(c.shown) + " is not answering");
    }
}

// Exceptions 1 and 2 suggest a device that does not know the identity request, so the text adds
// the hint about the module; exception 4 is only named. Codes 0x0A and 0x0B are the Modbus gateway
// exceptions and yield no text here.
TEST(ConnectionStrings, ARefusedIdentityNamesTheExceptionUnlessAGatewayFoundNoDevice)
{
    EXPECT_EQ(tessaro::refusedIdentityText(247, "127.0.0.1:5020", 2),
              "Slave ID 247 on 127.0.0.1:5020 answered with exception 2 (illegal data address): not a Varnholt "
              "module, or not one at this slave ID");
    EXPECT_EQ(tessaro::refusedIdentityText(3, "varnholt_rtu:///dev/pts/2", 1),
              "Slave ID 3 on /dev/pts/2 answered with exception 1 (illegal function): not a Varnholt module, or not "
              "one at this slave ID");
    EXPECT_EQ(tessaro::refusedIdentityText(4, "10.0.0.5", 4),
              "Slave ID 4 on 10.0.0.5 answered with exception 4 (server device failure)");
    EXPECT_EQ(tessaro::refusedIdentityText(20, "10.0.0.5", 0x0A), std::nullopt);
    EXPECT_EQ(tessaro::refusedIdentityText(20, "10.0.0.5", 0x0B), std::nullopt);
}

TEST(ConnectionStrings, DiscoveredAddressesAreListedOnceEachAndNoneHidesAnother)
{
    const tessaro::Ipv4Address found[] = {
        {10, 0, 0, 12}, {10, 0, 0, 1}, {10, 0, 0, 12}, {192, 168, 1, 200}, {10, 0, 0, 1},
    };
    EXPECT_EQ(tessaro::uniqueAddressTexts(found),
              (std::vector<std::string>{"10.0.0.12", "10.0.0.1", "192.168.1.200"}));
}

TEST(ConnectionStrings, TavrinEntriesReadBackInEveryNumberBase)
{
    EXPECT_EQ(tessaro::tavrinListEntry("Tavrin Lite 2", 8126), "Tavrin Lite 2 (8126)");
    struct Case {
        const char* entry;
        int device;
        int model;
    };
    // The prefix of a number selects its base: 010 is octal and gives 8, 0x1FBF is hexadecimal and
    // gives 8127. A negative device number is read as it stands.
    for (const Case& c : {Case{"Tavrin Lite 2 (8126)", 2, 8126}, Case{"Tavrin Lite 010 (0x1FBF)", 8, 8127},
                          Case{"Tavrin Lite -1 (8111)", -1, 8111}}) {
        const auto parsed = tessaro::parseTavrinListEntry(c.entry);
        // Must stop the test on failure, since the lines below dereference the result.
        ASSERT_TRUE(parsed) << c.entry;
        EXPECT_EQ(parsed->deviceNumber, c.device) << c.entry;
        EXPECT_EQ(parsed->model, c.model) << c.entry;
    }
    // In turn these lack the device number, lack the model, lack the closing parenthesis, and name
    // another kind of link.
    for (const char* bad : {"Tavrin Lite", "Tavrin Lite 2", "Tavrin Lite 2 (8126", "Ethernet"})
        EXPECT_FALSE(tessaro::parseTavrinListEntry(bad)) << bad;
}

} // namespace
