// The library's wireless group against simulated modules on the loopback interface: the
// checks it makes before sending, the exchange with a module, and a module's faults.
#include "fake_interfaces.h"
#include "test_segment.h"

#include "ethernet/local_subnets.h"
#include "ethernet/wire_format.h"

#include <corvex/wireless.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

using namespace ethconfig::testing;
using velkorsim::ethernet::WirelessFault;
using velkorsim::ethernet::WirelessLinkSettings;

namespace {

// Drives the library's wireless calls against two simulated modules, one wireless and one wired,
// that a fixture sets up anew for each of its tests. A test searches, picks a module by MAC
// address, then reads or sets its link and compares the result codes with what the simulator
// recorded. Restart time and faults are switched on the simulator in mid-test, so the order of
// calls matters. The last two tests use no fixture: they hand made-up interfaces and raw answer
// bytes straight to the subnet check and the decoder.
constexpr const char* kWirelessMac = "02-56-48-20-00-07";
// The same address as kWirelessMac, since the simulator is asked in bytes and the library in text;
// change both together.
const Mac kWirelessMacBytes = {0x02, 0x56, 0x48, 0x20, 0x00, 0x07};

class WirelessLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ReadsAndSetsTheChosenModule expects exactly these values on its first read, and then
        // sets a different topology, SSID, security and key.
        segment.addWireless(7, {.topology = 1, .channel = 11, .security = 3, .keyEncoding = 1,
                                               .ssid = "Yard", .key = "old passphrase"});
        segment.add(moduleSettings(8));  // wired, at 192.168.1.8
        segment.modules().setRestartTime(std::chrono::milliseconds(0));
        ASSERT_EQ(QXE_Initialize(&handle, segment.service()), 0);
    }
    void TearDown() override { QXE_Cleanup(handle); }

    // The search has to come first, because the lookup goes by what the latest search found. Both
    // modules must answer, so this fails while the wireless one is restarting.
    void choose(const char* mac)
    {
        ASSERT_EQ(QXE_SearchForModules(handle), 2);
        ASSERT_EQ(QXE_ModuleByMAC(handle, mac), 0);
    }

    // Outlives the handle's use: TearDown runs before the fixture's members are destroyed, so the
    // cleanup still has its segment.
    TestSegment segment;
    QXE_HANDLE handle = nullptr;
};

struct SettingsCase {
    const char* what;
    int topology;
    std::string ssid;
    int channel;
    int security;
    int keyEncoding;
    std::string key;
    // Expected return code; 0 also means that the simulator must have heard this row's settings.
    int result;
};

TEST_F(WirelessLibraryTest, ChecksSsidKeyAndValuesBeforeSending)
{
    const std::string ssid32(32, 'S');
    // Apart from the row on check order, a refused row breaks one rule, so its code shows which
    // check caught it. Security 1 and 2 take 10 hex digits, 3 and 4 take 26. Security 5 and 6 need
    // topology 0 and a passphrase, which may have 1 to 63 characters. "xy" is both too short and
    // not hex, and the digit error wins.
    const SettingsCase cases[] = {
        {"open network", 0, "Yard", 0, 0, 0, "", 0},
        {"open network ignores the key", 0, "Yard", 0, 0, 0, "not hex at all", 0},
        {"32-byte SSID", 0, ssid32, 0, 0, 0, "", 0},
        {"empty SSID", 0, "", 0, 0, 0, "", QXE_ERROR_SSID},
        {"33-byte SSID", 0, ssid32 + "S", 0, 0, 0, "", QXE_ERROR_SSID},
        {"64-bit hex key", 1, "Yard", 3, 1, 0, "0123456789", 0},
        {"64-bit shared hex key, either case", 1, "Yard", 3, 2, 0, "abcDEF0123", 0},
        {"128-bit hex key", 0, "Yard", 0, 3, 0, "0123456789abcdef0123456789", 0},
        {"hex key with a letter past F", 0, "Yard", 0, 1, 0, "012345678g", QXE_ERROR_HEX_KEY_DIGITS},
        {"digits are checked before length", 0, "Yard", 0, 4, 0, "xy", QXE_ERROR_HEX_KEY_DIGITS},
        {"64-bit key of 9 digits", 0, "Yard", 0, 2, 0, "012345678", QXE_ERROR_HEX_KEY_LENGTH},
        {"64-bit security with a 128-bit key", 0, "Yard", 0, 1, 0, "0123456789abcdef0123456789",
         QXE_ERROR_HEX_KEY_LENGTH},
        {"128-bit security with a 64-bit key", 0, "Yard", 0, 4, 0, "0123456789", QXE_ERROR_HEX_KEY_LENGTH},
        {"empty hex key", 0, "Yard", 0, 3, 0, "", QXE_ERROR_HEX_KEY_LENGTH},
        {"WEP passphrase", 0, "Yard", 0, 1, 1, "any text", 0},
        {"empty WEP passphrase", 0, "Yard", 0, 1, 1, "", QXE_ERROR_PASSPHRASE},
        {"63-character passphrase", 0, "Yard", 0, 6, 1, std::string(63, 'p'), 0},
        {"64-character passphrase", 0, "Yard", 0, 5, 1, std::string(64, 'p'), QXE_ERROR_PASSPHRASE},
        {"empty WPA2 passphrase", 0, "Yard", 0, 6, 1, "", QXE_ERROR_PASSPHRASE},
        {"WPA in ad hoc", 1, "Yard", 1, 6, 1, "a passphrase", QXE_ERROR_ARGUMENT},
        {"WPA with a hex key", 0, "Yard", 0, 5, 0, "0123456789", QXE_ERROR_ARGUMENT},
        {"unknown topology", 2, "Yard", 0, 0, 0, "", QXE_ERROR_ARGUMENT},
        {"channel 15", 1, "Yard", 15, 0, 0, "", QXE_ERROR_ARGUMENT},
        {"negative channel", 1, "Yard", -1, 0, 0, "", QXE_ERROR_ARGUMENT},
        {"security 7", 0, "Yard", 0, 7, 1, "a passphrase", QXE_ERROR_ARGUMENT},
        {"key encoding 2", 0, "Yard", 0, 0, 2, "", QXE_ERROR_ARGUMENT},
    };
    choose(kWirelessMac);  // it restarts at once, so every case finds it there
    for (const auto& each : cases) {
        EXPECT_EQ(QXE_SetWirelessConfig(handle, each.topology, each.ssid.c_str(), each.channel, each.security,
                                        each.keyEncoding, each.key.c_str()),
                  each.result)
            << each.what;
    }
    // Counted from the table, so added rows keep it right: 8 of the present 26 rows expect 0.
    const std::size_t sent = std::count_if(std::begin(cases), std::end(cases), [](const auto& each) { return each.result == 0; });
    EXPECT_EQ(segment.modules().wirelessSettingsHeard(), sent) << "a refused check must send nothing";
    // Null pointers get the same codes as empty text. They stand outside the table because its
    // std::string fields cannot hold null.
    EXPECT_EQ(QXE_SetWirelessConfig(handle, 0, nullptr, 0, 0, 0, ""), QXE_ERROR_SSID);
    EXPECT_EQ(QXE_SetWirelessConfig(handle, 0, "Yard", 0, 1, 1, nullptr), QXE_ERROR_PASSPHRASE);
}

TEST_F(WirelessLibraryTest, ReadsAndSetsTheChosenModule)
{
    choose("02-56-48-20-00-07");
    EXPECT_NE(QXE_IsReachable(handle), 0);

    // No setting is ever -1, so an output the call left unwritten would fail the comparisons
    // below.
    int topology = -1, channel = -1, security = -1, encoding = -1;
    char ssid[QXE_SSID_LENGTH + 1];
    ASSERT_EQ(QXE_GetWirelessConfig(handle, &topology, ssid, &channel, &security, &encoding), 0);
    EXPECT_EQ(topology, 1);
    EXPECT_STREQ(ssid, "Yard");
    EXPECT_EQ(channel, 11);
    EXPECT_EQ(security, 3);
    EXPECT_EQ(encoding, 1);

    // Raised before the set call, which is what starts the restart, so that the search below falls
    // inside it.
    segment.modules().setRestartTime(std::chrono::milliseconds(1500));
    ASSERT_EQ(QXE_SetWirelessConfig(handle, 0, "Depot North", 0, 6, 1, "a long passphrase"), 0);
    // Asks the simulator directly, because the library's read call has no output for the key.
    const auto link = segment.modules().wirelessLink(kWirelessMacBytes);
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(link.value().topology, 0);
    EXPECT_EQ(link.value().ssid, "Depot North");
    EXPECT_EQ(link.value().security, 6);
    EXPECT_EQ(link.value().keyEncoding, 1);
    EXPECT_TRUE(link.value().key == "a long passphrase");  // no key in a failure message

    // Restarting, the module is not seen by a search; afterwards it reports its new link.
    EXPECT_EQ(QXE_SearchForModules(handle), 1);
    // The earlier choice does not help: the latest search found only the wired module.
    EXPECT_EQ(QXE_ModuleByMAC(handle, kWirelessMac), QXE_ERROR_NOT_FOUND);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    choose(kWirelessMac);
    ASSERT_EQ(QXE_GetWirelessConfig(handle, &topology, ssid, &channel, &security, &encoding), 0);
    EXPECT_EQ(topology, 0);
    EXPECT_STREQ(ssid, "Depot North");
    EXPECT_EQ(security, 6);
}

TEST_F(WirelessLibraryTest, AnOpenNetworkSendsNoKey)
{
    choose(kWirelessMac);
    // A key and an encoding are passed although security is 0. The stored key ends up empty, so
    // the "old passphrase" from SetUp is gone too.
    ASSERT_EQ(QXE_SetWirelessConfig(handle, 0, "Open Yard", 0, 0, 1, "typed before"), 0);
    EXPECT_TRUE(segment.modules().wirelessLink(kWirelessMacBytes).value().key.empty());
}

TEST_F(WirelessLibraryTest, ModuleFaultsAreResults)
{
    int values[4] = {};
    // A marker text, to show that a failed read leaves the caller's buffer alone.
    char ssid[QXE_SSID_LENGTH + 1] = "unchanged";
    choose(kWirelessMac);
    // Set after the module was chosen, so the errors come from the wireless exchange and not from
    // the search.
    ASSERT_TRUE(segment.modules().setWirelessFault(kWirelessMacBytes, WirelessFault::NoAnswer).ok());
    EXPECT_EQ(QXE_GetWirelessConfig(handle, &values[0], ssid, &values[1], &values[2], &values[3]), QXE_ERROR_NETWORK);
    EXPECT_EQ(QXE_SetWirelessConfig(handle, 0, "Yard", 0, 0, 0, ""), QXE_ERROR_NETWORK);
    EXPECT_STREQ(ssid, "unchanged");
    EXPECT_EQ(segment.modules().wirelessSettingsHeard(), 0u);

    ASSERT_TRUE(segment.modules().setWirelessFault(kWirelessMacBytes, WirelessFault::Refuses).ok());
    EXPECT_EQ(QXE_GetWirelessConfig(handle, &values[0], ssid, &values[1], &values[2], &values[3]), QXE_ERROR_REFUSED);
    EXPECT_EQ(QXE_SetWirelessConfig(handle, 0, "Yard", 0, 0, 0, ""), QXE_ERROR_REFUSED);
    EXPECT_EQ(segment.modules().wirelessLink(kWirelessMacBytes).value().ssid, "Yard");

    // A wired module has no wireless link to read.
    ASSERT_EQ(QXE_ModuleByMAC(handle, "02-56-48-20-00-08"), 0);
    // The fault was set for the wireless module's address only, so this refusal is not its doing.
    EXPECT_EQ(QXE_GetWirelessConfig(handle, &values[0], ssid, &values[1], &values[2], &values[3]), QXE_ERROR_REFUSED);
}

TEST_F(WirelessLibraryTest, ModuleByMacAndReachability)
{
    int values[4] = {};
    char ssid[QXE_SSID_LENGTH + 1];
    // Must run before any lookup succeeds, while the handle has no chosen module.
    EXPECT_EQ(QXE_GetWirelessConfig(handle, &values[0], ssid, &values[1], &values[2], &values[3]), QXE_ERROR_NO_MODULE);
    EXPECT_EQ(QXE_IsReachable(handle), 0);
    ASSERT_EQ(QXE_SearchForModules(handle), 2);
    EXPECT_EQ(QXE_ModuleByMAC(handle, "02-56-48-20-00-09"), QXE_ERROR_NOT_FOUND);
    // The fourth text has 17 characters, as many as a valid address, so a length check alone would
    // let it through.
    for (const char* text : {"02:56:48:20:00:07", "02-56-48-20-00-7", "02-56-48-20-00-07-", "2-56-48-20-00-07x", ""})
        EXPECT_EQ(QXE_ModuleByMAC(handle, text), QXE_ERROR_MAC_TEXT) << text;
    // A lower-case digit is valid text, so the answer is "not found" and not a text error.
    EXPECT_EQ(QXE_ModuleByMAC(handle, "02-56-48-20-00-0a"), QXE_ERROR_NOT_FOUND);

    ASSERT_EQ(QXE_ModuleByMAC(handle, "02-56-48-20-00-07"), 0);
    EXPECT_NE(QXE_IsReachable(handle), 0);
    // The wired module lies in 192.168.1.0/24, which a rig limited to loopback does not reach.
    ASSERT_EQ(QXE_ModuleByMAC(handle, "02-56-48-20-00-08"), 0);
    EXPECT_EQ(QXE_IsReachable(handle), 0);
    EXPECT_EQ(QXE_Initialize(nullptr), QXE_ERROR_ARGUMENT);
}

TEST(LocalSubnets, AnAddressIsLocalInTheSubnetOfAnInterfaceThatIsUp)
{
    const FakeInterfaces interfaces = {
        {"lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1", nullptr, "255.0.0.0"},
        {"eth0", IFF_UP | IFF_BROADCAST, "192.168.1.5", "192.168.1.255", "255.255.255.0"},
        {"eth1", IFF_BROADCAST, "10.0.0.5", "10.255.255.255", "255.0.0.0"},  // down
        {"eth2", IFF_UP | IFF_BROADCAST, "172.16.0.9", "172.16.0.15", "255.255.255.240"},
    };
    struct Case {
        corvex::ethernet::Ipv4 address;
        bool loopbackOnly;
        bool local;
    };
    const Case cases[] = {
        {{192, 168, 1, 200}, false, true}, {{192, 168, 2, 5}, false, false}, {{10, 0, 0, 9}, false, false},
        {{172, 16, 0, 14}, false, true},   {{172, 16, 0, 16}, false, false}, {{127, 0, 0, 40}, false, true},
        {{127, 0, 0, 40}, true, true},     {{192, 168, 1, 200}, true, false},
    };
    for (const Case& each : cases)
        EXPECT_EQ(corvex::ethernet::inLocalSubnet(each.address, interfaces.list(), each.loopbackOnly), each.local)
            << int(each.address[0]) << "." << int(each.address[1]) << "." << int(each.address[2]) << "."
            << int(each.address[3]) << (each.loopbackOnly ? " loopback only" : "");
}

// An SSID field must carry its terminator: a module filling all 33 bytes gets nothing past
// the caller's buffer.
TEST(WirelessReadAnswer, TakesNoSsidWithoutItsTerminator)
{
    const corvex::ethernet::Mac mac = {2, 0, 0, 0, 0, 1};
    // The 9 and the six bytes after it repeat the number and MAC address passed to the decoder.
    // Index 18 holds the channel, 6, and the SSID field starts at index 21.
    std::vector<std::uint8_t> answer = {'V', 'N', 'E', 'T', 1, 0x83, 0, 0, 0, 9, 2, 0, 0, 0, 0, 1, 0, 1, 6, 0, 1};
    answer.insert(answer.end(), QXE_SSID_LENGTH + 1, 'A');
    EXPECT_FALSE(corvex::ethernet::decodeWirelessReadAnswer(answer, 9, mac));
    // The only byte changed since the refusal, which leaves 32 characters and a terminator.
    answer.back() = 0;
    const auto read = corvex::ethernet::decodeWirelessReadAnswer(answer, 9, mac);
    // Both are checked because an answer can decode and still carry no link.
    ASSERT_TRUE(read && read->link);
    EXPECT_EQ(read->link->ssid, std::string(QXE_SSID_LENGTH, 'A'));
    EXPECT_EQ(read->link->channel, 6);
    answer[18] = 15;  // a channel no module has
    EXPECT_FALSE(corvex::ethernet::decodeWirelessReadAnswer(answer, 9, mac));
}

} // namespace
