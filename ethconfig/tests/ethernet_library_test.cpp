// The library's Ethernet group against simulated modules on the loopback interface.
#include "fake_interfaces.h"
#include "test_segment.h"

#include "ethernet/broadcast_destinations.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace ethconfig::testing;

namespace {

std::string ipOf(const ceth_device& device)
{
    // INET_ADDRSTRLEN has room for the longest dotted address and its terminating null, so the
    // conversion cannot run out of space.
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, device.ip, text, sizeof text);
    return text;
}

// Works on a made-up list, so the result does not depend on the computer's own interfaces. Seven
// rows give three destinations: the loopback range first, without a source, then eth0 by its first
// address and eth2. The second eth0 row adds nothing, because a limited broadcast already leaves
// by that interface. The vectors are compared whole, so the order counts too.
TEST(BroadcastDestinations, EveryUpBroadcastInterfaceOnceAndTheLoopbackRange)
{
    const FakeInterfaces interfaces = {
        {"lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1", nullptr},
        {"eth0", IFF_UP | IFF_BROADCAST, "192.168.1.5", "192.168.1.255"},
        {"eth1", IFF_BROADCAST, "10.0.0.5", "10.0.0.255"},                          // down
        {"tun0", IFF_UP | IFF_POINTOPOINT, "10.8.0.2", "10.8.0.1"},                 // no broadcast
        {"ppp0", IFF_UP | IFF_BROADCAST | IFF_POINTOPOINT, "10.9.0.2", "10.9.0.1"}, // peer, not broadcast
        {"eth0", IFF_UP | IFF_BROADCAST, "192.168.1.6", "192.168.1.255"},           // second address
        {"eth2", IFF_UP | IFF_BROADCAST, "172.16.0.9", "172.16.255.255"},
    };

    const auto text = [](const in_addr& address) {
        char buffer[INET_ADDRSTRLEN];
        return std::string(::inet_ntop(AF_INET, &address, buffer, sizeof buffer));
    };
    // The source is optional and is written as "any" when absent, so a missing source shows up in
    // the comparison as plainly as a wrong one.
    std::vector<std::string> texts;
    for (const auto& destination : corvex::ethernet::broadcastDestinations(interfaces.list()))
        texts.push_back(text(destination.address) + " from " +
                        (destination.source ? text(*destination.source) : std::string("any")));
    // A limited broadcast out of each interface, so that modules of any subnet hear it.
    EXPECT_EQ(texts, (std::vector<std::string>{"127.255.255.255 from any", "255.255.255.255 from 192.168.1.5",
                                               "255.255.255.255 from 172.16.0.9"}));
}

// Alloc gives null for a length of zero, and otherwise a chain that ends in a null next, which is
// what stops the counting loop at 20.
TEST(EthernetChain, AllocLinksZeroedRecordsAndFreeTakesOnlyItsOwn)
{
    CCEthernet ethernet;
    EXPECT_EQ(ethernet.Alloc(0), nullptr);
    ceth_device* chain = ethernet.Alloc(20);
    int length = 0;
    for (const ceth_device* record = chain; record != nullptr; record = record->next, ++length)
        EXPECT_EQ(record->type, 0);
    EXPECT_EQ(length, 20);
    // This record lives on the stack, so Free has to recognise that it did not come from Alloc and
    // leave it alone. The three Free calls have no expectation of their own; they only have to
    // return without a crash.
    ceth_device stranger{};
    ethernet.Free(&stranger);
    ethernet.Free(chain);
    ethernet.Free(nullptr);
}

// The records are compared by position: serials 7, 2 and 5 must come back in the order they were
// added, not sorted by MAC or address.
TEST(EthernetDiscovery, FillsRecordsInAnswerOrderWithEveryField)
{
    TestSegment segment;
    segment.add(moduleSettings(7, 3, "Yard", true));
    segment.add(moduleSettings(2, 1, ""));
    // Nineteen characters is the longest name tried here;
    // MismatchedArgumentsAreRefusedBeforeAnythingIsSent shows that twenty are refused when setting
    // one.
    segment.add(moduleSettings(5, 9, "Nineteen characters"));

    CCEthernet ethernet(segment.service());
    ceth_device* chain = ethernet.Alloc(20);
    ASSERT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, chain), 3);

    const ceth_device& first = *chain;
    EXPECT_EQ(first.type, 3);
    EXPECT_EQ(first.mac[5], 7);
    EXPECT_EQ(ipOf(first), "192.168.1.7");
    EXPECT_EQ(first.netmask[2], 255);
    EXPECT_EQ(first.gateway[3], 1);
    EXPECT_STREQ(first.name, "Yard");
    EXPECT_NE(first.dhcp, 0);
    EXPECT_EQ(first.next, chain + 1);  // the chain stays as Alloc linked it

    EXPECT_EQ(first.next->mac[5], 2);
    EXPECT_STREQ(first.next->name, "");
    EXPECT_EQ(first.next->dhcp, 0);
    EXPECT_EQ(first.next->next->type, 9);
    EXPECT_STREQ(first.next->next->name, "Nineteen characters");
}

// Four modules answer but three are expected, because serial 2 is present on both paths. Its two
// answers carry different names, so a comparison of whole records would not find the duplicate.
TEST(EthernetDiscovery, AModuleHeardOnTwoPathsIsListedOnce)
{
    TestSegment segment;
    segment.add(moduleSettings(1));
    segment.add(moduleSettings(2));
    // Opened on the segment's own port, so that a single search is heard by both groups of
    // modules.
    auto echo = velkorsim::ethernet::EthernetModules::open("127.255.255.255", segment.modules().port());
    ASSERT_TRUE(echo.ok()) << echo.error();
    ASSERT_TRUE(echo.value()->addModule(moduleSettings(2, 1, "second path")));
    ASSERT_TRUE(echo.value()->addModule(moduleSettings(3)));

    CCEthernet ethernet(segment.service());
    ceth_device* chain = ethernet.Alloc(20);
    ASSERT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, chain), 3);
    std::vector<int> serials;
    // Stops by count and not at a null next: the chain has 20 records and only the first three
    // were filled.
    for (const ceth_device* record = chain; serials.size() < 3; record = record->next)
        serials.push_back(record->mac[5]);
    // Answers from the two paths may arrive in either order, so the serials are sorted before they
    // are compared.
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<int>{1, 2, 3}));
}

// With 25 modules answering, each search meets a different limit: first the maximum of 20,
// although the chain has 21 records, then the chain's 3 records, although the maximum is 20.
TEST(EthernetDiscovery, FillsNoMoreThanTheMaximumOrTheChainHolds)
{
    TestSegment segment;
    for (std::uint8_t serial = 1; serial <= 25; ++serial)
        segment.add(moduleSettings(serial));
    CCEthernet ethernet(segment.service());

    ceth_device* chain = ethernet.Alloc(21);
    EXPECT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, chain), 20);
    // Indexing works because Alloc lays the records side by side; type 0 is what Alloc left in an
    // unused one.
    EXPECT_EQ(chain[20].type, 0);  // the 21st record is left alone

    ceth_device* shortChain = ethernet.Alloc(3);
    EXPECT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, shortChain), 3);
}

TEST(EthernetDiscovery, ABurstOfAnswersLargerThanASocketsDefaultRoomIsKeptWhole)
{
    // All answers arrive at once, faster than they are read; a socket's default buffer holds
    // about 250 of them on loopback and fewer from a network card.
    constexpr int kModules = 300;
    TestSegment segment;
    for (int serial = 0; serial < kModules; ++serial) {
        auto module = moduleSettings(static_cast<std::uint8_t>(serial));
        // The serial passed above keeps only its low byte, so 256 would repeat the MAC of 0. The
        // high part goes into the byte before it: 299 becomes 1 and 43. Without this, 44 modules
        // would share a MAC with another and the count could not reach 300, since a module is
        // listed once.
        module.mac[4] = static_cast<std::uint8_t>(serial >> 8);
        segment.add(module);
    }
    CCEthernet ethernet(segment.service());
    ceth_device* chain = ethernet.Alloc(kModules);
    EXPECT_EQ(ethernet.find_devices(CETH_FIND_ALL, kModules, chain), kModules);
}

// Tries an unknown selector, a maximum of zero and a null chain, one at a time, with the other
// arguments valid.
TEST(EthernetDiscovery, ArgumentsOutOfRangeFailBelowMinusTenThousand)
{
    TestSegment segment;
    CCEthernet ethernet(segment.service());
    ceth_device* chain = ethernet.Alloc(20);
    EXPECT_EQ(ethernet.find_devices(2, 20, chain), CETH_ERROR_ARGUMENT);
    EXPECT_EQ(ethernet.find_devices(CETH_FIND_ALL, 0, chain), CETH_ERROR_ARGUMENT);
    EXPECT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, nullptr), CETH_ERROR_ARGUMENT);
    EXPECT_LT(CETH_ERROR_ARGUMENT, -10000);
    // Shows that the arguments are checked before the search is broadcast, not after.
    EXPECT_EQ(segment.modules().searchesHeard(), 0u);
    EXPECT_STREQ(ceth_strerror(CETH_ERROR_NO_ANSWER), "the module did not confirm the settings in time");
}

TEST(EthernetSettings, TheNamedModuleTakesThemAndTheNextSearchShowsThem)
{
    TestSegment segment;
    segment.add(moduleSettings(1, 1, "Boiler", true));
    segment.add(moduleSettings(2, 1, "Pump"));
    CCEthernet ethernet(segment.service());
    ceth_device* chain = ethernet.Alloc(20);
    ASSERT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, chain), 2);

    const std::uint8_t address[4] = {10, 1, 2, 3}, mask[4] = {255, 255, 0, 0}, gateway[4] = {10, 1, 0, 1};
    std::uint32_t a, m, g;
    std::memcpy(&a, address, 4);
    std::memcpy(&m, mask, 4);
    std::memcpy(&g, gateway, 4);
    // The flags decide which arguments must follow: three words for the address, a string for the
    // name, and none for DHCP.
    EXPECT_EQ(ethernet.set_information(chain, CETH_SET_ADDRESS | CETH_SET_NAME, a, m, g, "Kessel 3"), 0);
    EXPECT_EQ(ethernet.set_information(chain->next, CETH_SET_DHCP), 0);

    // Searching again overwrites the records with what the modules now report, so the checks below
    // see the modules' state and not a copy kept by the caller.
    ASSERT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, chain), 2);
    EXPECT_EQ(ipOf(*chain), "10.1.2.3");
    EXPECT_EQ(chain->netmask[1], 255);
    EXPECT_EQ(chain->netmask[2], 0);
    EXPECT_EQ(chain->gateway[3], 1);
    EXPECT_STREQ(chain->name, "Kessel 3");
    // This module started with DHCP on; giving it a fixed address has turned that off.
    EXPECT_EQ(chain->dhcp, 0);
    EXPECT_NE(chain->next->dhcp, 0);
    EXPECT_STREQ(chain->next->name, "Pump");

    const auto heard = segment.modules().heardSettings();
    ASSERT_EQ(heard.size(), 2u);
    // The modules log settings in the order heard: address and name together went out as one
    // message with code 5, DHCP alone as code 2.
    EXPECT_EQ(heard[0].code, 5);
    EXPECT_EQ(heard[1].code, 2);
    EXPECT_EQ(heard[1].ip, (velkorsim::ethernet::Ipv4{}));  // nothing but the code
}

// Each call has one thing wrong: missing arguments, arguments of the wrong kind, flags that are
// not accepted together, a name that is too long or null, or no record.
TEST(EthernetSettings, MismatchedArgumentsAreRefusedBeforeAnythingIsSent)
{
    TestSegment segment;
    segment.add(moduleSettings(1));
    CCEthernet ethernet(segment.service());
    ceth_device* chain = ethernet.Alloc(1);
    // The record is filled by a real search first, so that the refusals below come from the
    // arguments and not from an empty record.
    ASSERT_EQ(ethernet.find_devices(CETH_FIND_ALL, 1, chain), 1);

    EXPECT_EQ(ethernet.set_information(chain, CETH_SET_ADDRESS), CETH_ERROR_ARGUMENT);
    EXPECT_EQ(ethernet.set_information(chain, CETH_SET_ADDRESS, "name"), CETH_ERROR_ARGUMENT);
    EXPECT_EQ(ethernet.set_information(chain, CETH_SET_NAME, 1u, 2u, 3u), CETH_ERROR_ARGUMENT);
    EXPECT_EQ(ethernet.set_information(chain, 3, 1u, 2u, 3u, "x"), CETH_ERROR_ARGUMENT);
    EXPECT_EQ(ethernet.set_information(chain, CETH_SET_NAME, "Twenty characters!!!"), CETH_ERROR_ARGUMENT);
    EXPECT_EQ(ethernet.set_information(chain, CETH_SET_NAME, nullptr), CETH_ERROR_ARGUMENT);
    EXPECT_EQ(ethernet.set_information(nullptr, CETH_SET_DHCP), CETH_ERROR_ARGUMENT);
    EXPECT_TRUE(segment.modules().heardSettings().empty());
}

// The module is silenced only after the search, because set_information needs a filled record to
// know whom to address.
TEST(EthernetSettings, AModuleThatNeverConfirmsIsReportedAfterTheWindow)
{
    TestSegment segment;
    segment.add(moduleSettings(1));
    CCEthernet ethernet(segment.service());
    ceth_device* chain = ethernet.Alloc(1);
    ASSERT_EQ(ethernet.find_devices(CETH_FIND_ALL, 1, chain), 1);
    ASSERT_TRUE(segment.modules().setSilent(moduleSettings(1).mac, true));

    EXPECT_EQ(ethernet.set_information(chain, CETH_SET_NAME, "Gone"), CETH_ERROR_NO_ANSWER);
    // A silent module does not answer searches either. Finding nothing gives 0, not an error, even
    // though the chain still holds a record from the first search.
    EXPECT_EQ(ethernet.find_devices(CETH_FIND_ALL, 1, chain), 0);
}

} // namespace
