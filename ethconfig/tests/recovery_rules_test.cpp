// The rules of module recovery that need no network: MAC text, recovery address, the setup
// menu's script and the recovery broadcast.
#include "ethconfig/recovery_rules.h"

#include <gtest/gtest.h>

using namespace ethconfig;

namespace {

// Separators may be blanks, tabs or dashes, repeated or at either end, but each group must stand
// apart: "0A1B" is one group of four digits and invalid. Text that more typing could complete is
// Incomplete; a seventh group is Invalid even with a single digit, since nothing added can mend
// it.
TEST(MacText, SixGroupsOfTwoHexDigitsAreValidWhateverTheSeparators)
{
    struct Case {
        const char* text;
        MacTextState state;
    };
    const Case cases[] = {
        {"00-0A-1B-2C-3D-4E", MacTextState::Valid},
        {"00 0A 1B 2C 3D 4E", MacTextState::Valid},
        {"00--0A-1B-2C-3D-4E", MacTextState::Valid},
        {"00\t0A\t1b-2c 3d-4e", MacTextState::Valid},
        {" -00-0A-1B-2C-3D-4E- ", MacTextState::Valid},
        {"", MacTextState::Incomplete},
        {" - ", MacTextState::Incomplete},
        {"00-0A-1B-2C-3D", MacTextState::Incomplete},
        {"00-0A-1B-2C-3D-4", MacTextState::Incomplete},
        {"0-0A-1B-2C-3D-4E", MacTextState::Incomplete},
        {"00-0A-1B-2C-3D-4E-5F", MacTextState::Invalid},
        {"00-0A-1B-2C-3D-4E-5", MacTextState::Invalid},
        {"000-0A-1B-2C-3D-4E", MacTextState::Invalid},
        {"00-0A1B-2C-3D-4E", MacTextState::Invalid},
        {"00-0G-1B-2C-3D-4E", MacTextState::Invalid},
        {"G0", MacTextState::Invalid},
        // A bad group decides before a short one later in the text, and a short one before a bad one.
        {"0G-1", MacTextState::Invalid},
        {"1-0G", MacTextState::Incomplete},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkMacText(c.text).state, c.state) << '"' << c.text << '"';
}

TEST(MacText, ValidTextGivesTheOctets)
{
    // Upper and lower case digits and mixed separators give the same octets.
    EXPECT_EQ(checkMacText("00-0a-1B 2c\t3D-ff").mac, (Mac{0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0xFF}));
}

TEST(RecoveryAddress, IsTheNextAddressStayingOffTheBroadcastEnd)
{
    // The last octet goes up by one, except that 254 goes down to 253, because one more would be
    // 255. An octet of 255 wraps to 0 and the third octet stays as it was.
    EXPECT_EQ(recoveryAddress({10, 0, 0, 7}), (Ipv4{10, 0, 0, 8}));
    EXPECT_EQ(recoveryAddress({192, 168, 1, 254}), (Ipv4{192, 168, 1, 253}));
    EXPECT_EQ(recoveryAddress({192, 168, 1, 255}), (Ipv4{192, 168, 1, 0}));
    EXPECT_EQ(recoveryAddress({192, 168, 1, 0}), (Ipv4{192, 168, 1, 1}));
}

TEST(HostBits, CountTheZeroBitsAtTheLowEnd)
{
    EXPECT_EQ(hostBitCount({255, 255, 255, 0}), 8);
    EXPECT_EQ(hostBitCount({255, 255, 0, 0}), 16);
    // 128 is 10000000 in binary, so its seven low zeros are the host bits.
    EXPECT_EQ(hostBitCount({255, 255, 255, 128}), 7);
    EXPECT_EQ(hostBitCount({255, 255, 255, 255}), 0);
    EXPECT_EQ(hostBitCount({0, 0, 0, 0}), 32);
}

using Exchange = std::pair<std::string, std::string>;

// Reduces each step to the prompt awaited and the reply sent, so that a whole dialogue compares as
// one list. The steps' flags are left out and need checks of their own.
std::vector<Exchange> exchanges(const RecoverySettings& settings)
{
    std::vector<Exchange> result;
    for (const auto& step : setupDialogue(settings))
        result.emplace_back(step.awaited, step.reply);
    return result;
}

TEST(SetupDialogue, DhcpAnswersZeroesAndDeclinesGatewayAndName)
{
    // The first reply is given with its length because the zero byte would otherwise end the
    // string. Later octets are awaited by the ")" alone. With DHCP the gateway is declined, so no
    // gateway octets follow, and a question about the device name comes before the final menu
    // choice.
    const std::vector<Exchange> expected = {
        {"Press Enter for Setup Mode", std::string("\r\0", 2)},
        {"Your choice ?", "0\r"},
        {"IP Address :", "0\r"},
        {")", "0\r"},
        {")", "0\r"},
        {")", "0\r"},
        {"Set Gateway IP Address", "n"},
        {"Number of Bits for Host Part", "0\r"},
        {"telnet", "n"},
        {"Change DHCP device name", "n"},
        {"Your choice ?", "9\r"},
        {"Parameters stored ...", ""},
    };
    EXPECT_EQ(exchanges({}), expected);
}

TEST(SetupDialogue, StaticSettingsGiveEveryOctetAndTheHostBits)
{
    RecoverySettings settings{false, {10, 20, 30, 40}, {255, 255, 255, 128}, {10, 20, 30, 1}};
    const std::vector<Exchange> expected = {
        {"Press Enter for Setup Mode", std::string("\r\0", 2)},
        {"Your choice ?", "0\r"},
        {"IP Address :", "10\r"},
        {")", "20\r"},
        {")", "30\r"},
        {")", "40\r"},
        {"Set Gateway IP Address", "y"},
        {"Gateway IP Address", "10\r"},
        {")", "20\r"},
        {")", "30\r"},
        {")", "1\r"},
        {"Number of Bits for Host Part", "7\r"},
        {"telnet", "n"},
        {"Your choice ?", "9\r"},
        {"Parameters stored ...", ""},
    };
    EXPECT_EQ(exchanges(settings), expected);
    const auto steps = setupDialogue(settings);
    // The flags the pairs leave out: only the opening step may be met by the other greeting, and
    // the closing confirmation may fail to arrive without failing the dialogue.
    EXPECT_TRUE(steps.front().acceptsZantor);
    EXPECT_FALSE(steps[1].acceptsZantor);
    EXPECT_FALSE(steps.back().mustSucceed);
}

TEST(SetupDialogue, RepliesAreSearchedWithZeroBytesAsBlanks)
{
    // The explicit length of 13 keeps the text behind the zero byte, which then matches the blank
    // in the prompt.
    EXPECT_EQ(matchReply(std::string("Your\0choice ?", 13), "Your choice ?"), ReplyMatch::Awaited);
    EXPECT_EQ(matchReply("welcome to zantor", "Press Enter for Setup Mode"), ReplyMatch::Zantor);
    // When both texts are present the awaited prompt wins over the greeting.
    EXPECT_EQ(matchReply("zantor: Your choice ?", "Your choice ?"), ReplyMatch::Awaited);
    EXPECT_EQ(matchReply("Zantor", "telnet"), ReplyMatch::Missing);
}

TEST(RecoveryBroadcast, CarriesTheMacTailAndTheSettings)
{
    const Mac mac{0x02, 0x56, 0x48, 0x30, 0x34, 0x56};
    // Ten leading bytes, the last two of them the MAC's final octets 0x34 and 0x56, then address,
    // mask and gateway at four bytes each: 10 + 12 = 22.
    const std::array<std::uint8_t, 22> expected{0x00, 0x00, 0x00, 0x14, 0x80, 0x01, 0x00, 0x0E, 0x34, 0x56, 10,
                                                1,    2,    3,    255,  255,  0,    0,    10,   1,    2,    254};
    EXPECT_EQ(recoveryBroadcast(mac, {false, {10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 2, 254}}), expected);

    // Address, mask and gateway are filled in on purpose: with DHCP they must not reach the
    // datagram, so its last twelve bytes are zero while the first ten stay the same.
    const auto dhcp = recoveryBroadcast(mac, {true, {10, 1, 2, 3}, {255, 255, 0, 0}, {10, 1, 2, 254}});
    EXPECT_TRUE(std::equal(dhcp.begin(), dhcp.begin() + 10, expected.begin()));
    EXPECT_TRUE(std::all_of(dhcp.begin() + 10, dhcp.end(), [](std::uint8_t byte) { return byte == 0; }));
}

} // namespace
