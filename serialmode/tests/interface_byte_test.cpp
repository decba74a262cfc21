/*
 * Fixes the relation between interface settings and the byte stored for them, in both directions.
 * Several settings can share one byte, so the round trip is checked from byte to settings and
 * back, not from settings to byte.
 */
#include "serialmode/interface_byte.h"

#include <gtest/gtest.h>

namespace serialmode {
namespace {

struct WrittenCase {
    InterfaceSettings settings;
    std::uint8_t expected;
};

TEST(InterfaceByte, WritesTheTableValueForEveryChoice)
{
    const auto rs232 = PortInterface::rs232;
    const auto rs422 = PortInterface::rs422;
    const auto rs485 = PortInterface::rs485;
    // {interface, halfDuplex, termination, echo}
    const WrittenCase cases[] = {
        {{rs232, true, true, true}, 0x01},     // the RS-485 boxes do not matter
        {{rs422, false, false, false}, 0x1A},
        {{rs422, true, true, true}, 0x1A},
        {{rs485, false, false, false}, 0x0C},
        {{rs485, false, true, false}, 0x1C},
        {{rs485, false, true, true}, 0x1C},    // echo is meaningless in full duplex
        {{rs485, true, false, false}, 0x24},
        {{rs485, true, true, false}, 0x34},
        {{rs485, true, false, true}, 0x2C},
        {{rs485, true, true, true}, 0x3C},
    };
    for (const WrittenCase& testCase : cases) {
        EXPECT_EQ(encodeInterfaceByte(testCase.settings), testCase.expected)
            << "expected 0x" << std::hex << int{testCase.expected};
    }
}

TEST(InterfaceByte, WritesNothingWhileNoInterfaceIsChosen)
{
    EXPECT_EQ(encodeInterfaceByte(InterfaceSettings{}), std::nullopt);
}

TEST(InterfaceByte, ReadsEveryWrittenValueBackAsWritten)
{
    // The encoder returns an optional, so a byte decoded to no interface would also fail this
    // comparison.
    for (std::uint8_t byte : {0x01, 0x1A, 0x0C, 0x1C, 0x24, 0x34, 0x2C, 0x3C}) {
        EXPECT_EQ(encodeInterfaceByte(decodeInterfaceByte(byte)), byte) << "byte 0x" << std::hex << int{byte};
    }
}

TEST(InterfaceByte, ReadsTheBitsItShows)
{
    const InterfaceSettings halfWithEcho = decodeInterfaceByte(0x2C);
    EXPECT_EQ(halfWithEcho.interface, PortInterface::rs485);
    EXPECT_TRUE(halfWithEcho.halfDuplex);
    EXPECT_TRUE(halfWithEcho.echo);
    EXPECT_FALSE(halfWithEcho.termination);

    // 0x1A has bits 1, 3 and 4 set, so echo and termination read as true for RS-422 too, although
    // they make no difference when it is written.
    const InterfaceSettings rs422 = decodeInterfaceByte(0x1A);
    EXPECT_EQ(rs422.interface, PortInterface::rs422);
    EXPECT_TRUE(rs422.echo);
    EXPECT_TRUE(rs422.termination);
    EXPECT_FALSE(rs422.halfDuplex);

    // Bits 6-7 and bit 2 are not read; bits 0-1 both set choose nothing.
    EXPECT_EQ(decodeInterfaceByte(0xC5).interface, PortInterface::rs232);
    EXPECT_EQ(decodeInterfaceByte(0x03).interface, std::nullopt);
}

}  // namespace
}  // namespace serialmode
