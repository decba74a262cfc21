// The rules of the window that need no widget: netmask test, change set, setting codes,
// record texts and the command line.
#include "command_line.h"
#include "ethconfig/change_set.h"
#include "ethconfig/device_text.h"
#include "ethconfig/netmask.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ethconfig;

namespace {

TEST(Netmask, OnlyARunOfOnesFromTheTopIsValid)
{
    struct Case {
        Ipv4 mask;
        bool valid;
    };
    const Case cases[] = {
        {{255, 255, 255, 0}, true},   {{255, 255, 254, 0}, true},   {{255, 255, 255, 252}, true},
        {{0, 0, 0, 0}, true},         {{255, 255, 255, 255}, true}, {{128, 0, 0, 0}, true},
        {{255, 0, 255, 0}, false},    {{255, 255, 255, 9}, false},  {{255, 255, 0, 255}, false},
        {{0, 0, 0, 1}, false},        {{127, 255, 255, 255}, false}, {{255, 254, 255, 0}, false},
    };
    // The octets are cast to int so that a failure prints them as numbers; a stream writes a
    // byte-sized integer as a character.
    for (const Case& c : cases)
        EXPECT_EQ(IsValidNetmask(c.mask[0], c.mask[1], c.mask[2], c.mask[3]), c.valid)
            << int(c.mask[0]) << "." << int(c.mask[1]) << "." << int(c.mask[2]) << "." << int(c.mask[3]);
}

// The addresses are fixed, and only the DHCP flag and the name vary between callers. The name must
// fit the record's array with its terminator, because strcpy does not check the length.
ceth_device record(bool dhcp, const char* name)
{
    // The braces zero the members that are not set below, such as the MAC and the type.
    ceth_device device{};
    device.dhcp = dhcp ? 1 : 0;
    const std::uint8_t ip[4] = {192, 168, 1, 20}, mask[4] = {255, 255, 255, 0}, gateway[4] = {192, 168, 1, 1};
    std::memcpy(device.ip, ip, 4);
    std::memcpy(device.netmask, mask, 4);
    std::memcpy(device.gateway, gateway, 4);
    std::strcpy(device.name, name);
    return device;
}

// Gives the fields as they stand before any edit: compared with the same record they yield code 0,
// so a case's edit is the only source of a difference.
NetworkFields fieldsOf(const ceth_device& device)
{
    NetworkFields fields;
    fields.dhcp = device.dhcp != 0;
    fields.name = device.name;
    std::copy(std::begin(device.ip), std::end(device.ip), fields.address.begin());
    std::copy(std::begin(device.netmask), std::end(device.netmask), fields.netmask.begin());
    std::copy(std::begin(device.gateway), std::end(device.gateway), fields.gateway.begin());
    return fields;
}

// The codes add up from 1 for addresses, 2 for DHCP switched on and 4 for the name: a new name
// with a new netmask gives 4 + 1 = 5, and a new name with DHCP switched on gives 4 + 2 = 6.
TEST(ChangeSet, EachEditGivesItsSettingCode)
{
    struct Case {
        const char* what;
        bool recordDhcp;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // on their argument alone.
        void (*edit)(NetworkFields&);
        int code;
    };
    // DHCP decides the less obvious rows. Switching it off gives 1 even with equal addresses,
    // switching it on gives 2 even with different ones, and leaving it on while the addresses
    // differ still gives 1.
    const Case cases[] = {
        {"nothing changed", false, [](NetworkFields&) {}, 0},
        {"address changed", false, [](NetworkFields& f) { f.address[3] = 99; }, 1},
        {"gateway changed", false, [](NetworkFields& f) { f.gateway[3] = 254; }, 1},
        {"DHCP switched off, same addresses", true, [](NetworkFields& f) { f.dhcp = false; }, 1},
        {"DHCP switched on", false, [](NetworkFields& f) { f.dhcp = true; }, 2},
        {"DHCP switched on with other addresses", false,
         [](NetworkFields& f) { f.dhcp = true; f.address = {10, 0, 0, 1}; }, 2},
        {"DHCP stays on, addresses differ", true, [](NetworkFields& f) { f.address = {10, 0, 0, 1}; }, 1},
        {"name changed", false, [](NetworkFields& f) { f.name = "Pump"; }, 4},
        {"name differs in case only", false, [](NetworkFields& f) { f.name = "boiler"; }, 4},
        {"name and address", false, [](NetworkFields& f) { f.name = "Pump"; f.netmask = {255, 255, 0, 0}; }, 5},
        {"DHCP on and name", false, [](NetworkFields& f) { f.dhcp = true; f.name = "Pump"; }, 6},
        {"blank fields against a record", false,
         [](NetworkFields& f) { f.address = {}; f.netmask = {}; f.gateway = {}; }, 1},
    };
    for (const Case& c : cases) {
        const ceth_device device = record(c.recordDhcp, "Boiler");
        NetworkFields fields = fieldsOf(device);
        c.edit(fields);
        const SettingCode code = settingCodeFor(changeSetFor(fields, device));
        EXPECT_EQ(code.code, c.code) << c.what;
        // Codes 2 and 6 hand the addressing to DHCP, so no address goes with them.
        EXPECT_EQ(code.sendsAddress, c.code == 1 || c.code == 5) << c.what;
        EXPECT_EQ(code.sendsName, c.code >= 4) << c.what;
    }
}

// The bytes are compared in memory rather than as a number, so the test holds on either byte
// order. On a little-endian machine the value is 0x1401A8C0, with 192 (0xC0) in the lowest byte.
TEST(ChangeSet, AddressArgumentKeepsTheFirstOctetFirstInMemory)
{
    const std::uint32_t value = addressArgument({192, 168, 1, 20});
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    EXPECT_EQ(bytes[0], 192);
    EXPECT_EQ(bytes[3], 20);
}

// An empty result means that the name is acceptable, which includes the empty name. The limit is
// tested on both sides, with 19 and 20 characters.
TEST(ChangeSet, NamesTheModuleCannotHoldAreExplained)
{
    EXPECT_FALSE(deviceNameProblem(""));
    EXPECT_FALSE(deviceNameProblem("Nineteen characters"));
    const auto tooLong = deviceNameProblem("Twenty characters!!!");
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(*tooLong, "The device name \"Twenty characters!!!\" is longer than 19 characters - "
                        "***Request not sent***");
    // Both names are only 8 bytes long, so it is their content that is refused: a UTF-8 character
    // outside ASCII in the first, a control character in the second.
    EXPECT_TRUE(deviceNameProblem("Kessel\xC3\xA4"));
    EXPECT_TRUE(deviceNameProblem("tab\there"));
}

TEST(DeviceText, RecordsReadAsTheListShowsThem)
{
    ceth_device device = record(true, "");
    const std::uint8_t mac[6] = {0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
    std::memcpy(device.mac, mac, 6);
    EXPECT_EQ(macText(device.mac), "00-0A-1B-2C-3D-4E");
    EXPECT_EQ(ipColumnText(device.ip), "192 . 168 . 1 . 20");
    EXPECT_EQ(nameColumnText(device), " ");
    EXPECT_EQ(dhcpColumnText(device), "YES");
    device.dhcp = 0;
    EXPECT_EQ(dhcpColumnText(device), "NO");

    // The index is the type number. The first and last entries lie just outside the named range of
    // 1 to 7.
    const char* names[] = {"UNKNOWN", "Velkor Ethernet", "Hexlon", "Velkor Wireless", "Zantor Ethernet",
                           "Zantor POE", "Zantor Wireless", "Ostrel Wireless", "UNKNOWN"};
    for (int type = 0; type <= 8; ++type)
        EXPECT_EQ(deviceTypeName(type), names[type]);
    // Types 6 and 7 also have Wireless in their names, yet type 3 alone counts as configurable
    // here.
    for (int type = 1; type <= 7; ++type) {
        device.type = type;
        EXPECT_EQ(isConfigurableWireless(device), type == 3) << type;
    }
}

TEST(CommandLine, KnowsHelpAndDemoAndRefusesTheRest)
{
    // Writable arrays stand in for argv, whose elements are char* and cannot point at string
    // literals.
    char program[] = "ethconfig", demo[] = "--demo", help[] = "-h", other[] = "--port";
    char* demoArgs[] = {program, demo};
    const auto parsed = parseCommandLine(demoArgs);
    // The result holds either the parsed options or an error text; std::get throws when asked for
    // the other one, so the kind is asserted first.
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
    EXPECT_TRUE(std::get<CommandLine>(parsed).demo);
    EXPECT_FALSE(std::get<CommandLine>(parsed).help);

    char* helpArgs[] = {program, help};
    EXPECT_TRUE(std::get<CommandLine>(parseCommandLine(helpArgs)).help);

    char* badArgs[] = {program, other};
    const auto refused = parseCommandLine(badArgs);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), "unknown argument '--port'");
}

} // namespace
