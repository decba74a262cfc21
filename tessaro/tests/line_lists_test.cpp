// List positions, connection strings and the texts of the Host tab's device list.
#include <tessaro/connection_strings.h>
#include <tessaro/line_lists.h>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(tessaro::baudRateOfListIndex(13), std::nullopt);
    EXPECT_EQ(tessaro::lineSettingsText(3, 0), "9600 baud, no parity");
    EXPECT_EQ(tessaro::lineSettingsText(5, 2), "19200 baud, even parity");
    EXPECT_EQ(tessaro::lineSettingsText(-1, 3), "unknown baud, unknown parity");
    EXPECT_EQ(tessaro::baudRateOfListIndex(-1), std::nullopt);
}

TEST(ConnectionStrings, AreBuiltFromTheListTexts)
{
    EXPECT_EQ(tessaro::serialConnection("ttyUSB0"), "varnholt_rtu://ttyUSB0");
    EXPECT_EQ(tessaro::serialConnection("/dev/pts/4"), "varnholt_rtu:///dev/pts/4");
    EXPECT_EQ(tessaro::tcpConnection("10.0.0.5"), "varnholt_tcp://10.0.0.5");
    EXPECT_EQ(tessaro::tavrinConnection(3), "Tavrin Lite 3");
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
    for (const Case& c : {Case{"Tavrin Lite 2 (8126)", 2, 8126}, Case{"Tavrin Lite 010 (0x1FBF)", 8, 8127},
                          Case{"Tavrin Lite -1 (8111)", -1, 8111}}) {
        const auto parsed = tessaro::parseTavrinListEntry(c.entry);
        ASSERT_TRUE(parsed) << c.entry;
        EXPECT_EQ(parsed->deviceNumber, c.device) << c.entry;
        EXPECT_EQ(parsed->model, c.model) << c.entry;
    }
    for (const char* bad : {"Tavrin Lite", "Tavrin Lite 2", "Tavrin Lite 2 (8126", "Ethernet"})
        EXPECT_FALSE(tessaro::parseTavrinListEntry(bad)) << bad;
}

} // namespace
