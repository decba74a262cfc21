/*
 * Checks how a port's instance id leads to one byte of its adapter's user area, and what happens
 * when a step on the way fails. readPortSetting() finds the adapter among those in MemoryD2xx and
 * returns the byte with an access record; writePortSetting() takes that record to change the byte
 * later. The adapter's counters of opens, open handles and writes show whether a call touched it
 * and closed it again. StandInTty plays a tty that another process may hold.
 */
#include "serialmode/port_setting.h"

#include "stand_in_tty.h"
#include "test_adapters.h"

#include <gtest/gtest.h>

namespace serialmode {
namespace {

using testing::instanceId;
using testing::twoPortAdapter;

// One row of the position table: the product code selects a pair of bytes, and port B uses the
// byte after port A's. A00D, for example, keeps port A at 14 and port B at 15.
struct PositionCase {
    const char* productCode;
    char port;
    std::size_t byteIndex;
};

TEST(PortSetting, ReadsTheByteAtThePositionOfProductAndPort)
{
    const PositionCase cases[] = {
        {"A009", 'A', 10}, {"A00B", 'B', 11}, {"A00F", 'A', 10}, {"A011", 'A', 10},
        {"A00A", 'A', 12}, {"A00C", 'B', 13}, {"A010", 'B', 13}, {"A012", 'A', 12},
        {"A00D", 'A', 14}, {"A00D", 'B', 15}, {"A013", 'B', 15},
        {"A00E", 'A', 16}, {"A014", 'B', 17},
    };
    for (const PositionCase& testCase : cases) {
        MemoryD2xx adapters;
        MemoryD2xx::Adapter& adapter = adapters.addAdapter(twoPortAdapter());
        // The value goes to the expected position only, and both the index and the byte read are
        // compared below.
        adapter.userArea[testCase.byteIndex] = 0x2C;
        // An instance id carries the adapter's serial with the port letter appended, here VH3F0C2A
        // plus A or B.
        auto reading = readPortSetting(adapters, instanceId(testCase.productCode, std::string("VH3F0C2A") + testCase.port));
        ASSERT_TRUE(reading) << testCase.productCode << " " << reading.error().message;
        EXPECT_EQ(reading.value().access.byteIndex, testCase.byteIndex) << testCase.productCode << testCase.port;
        EXPECT_EQ(reading.value().interfaceByte, 0x2C) << testCase.productCode << testCase.port;
    }
}

TEST(PortSetting, ReachesTheAdapterThroughItsFirstPortAndLeavesItClosed)
{
    MemoryD2xx adapters;
    MemoryD2xx::Adapter& adapter = adapters.addAdapter(twoPortAdapter());
    auto reading = readPortSetting(adapters, instanceId("A00D", "VH3F0C2AB"));
    ASSERT_TRUE(reading);
    // The setting of port B is reached through port A's location, so the access record keeps two
    // locations: one to open for the EEPROM and one for the port itself.
    EXPECT_EQ(reading.value().access.eepromLocation, 0x00010511u);  // port B is 0x...12
    EXPECT_EQ(reading.value().access.portLocation, 0x00010512u);
    EXPECT_EQ(adapter.opens, 1);
    EXPECT_EQ(adapter.openNow, 0);
}

TEST(PortSetting, TakesTheLastOfSeveralMatchingPorts)
{
    MemoryD2xx adapters;
    // Both adapters have the same serial and differ only in location. Port A of the second is at
    // 0x00020700 + 0x11 = 0x00020711, which tells the two apart in the result.
    adapters.addAdapter(twoPortAdapter("VH3F0C2A", 0x00010500));
    MemoryD2xx::Adapter& later = adapters.addAdapter(twoPortAdapter("VH3F0C2A", 0x00020700));
    auto reading = readPortSetting(adapters, instanceId("A00D", "VH3F0C2AA"));
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading.value().access.eepromLocation, 0x00020711u);
    EXPECT_EQ(later.opens, 1);
}

TEST(PortSetting, LooksAtTheFirst128ListedPortsOnly)
{
    MemoryD2xx adapters;
    // 64 adapters with two ports each fill all 128 places, so the ports of the adapter added next
    // are the 129th and 130th and must not be found.
    for (std::uint32_t chip = 0; chip < 64; ++chip)
        adapters.addAdapter(twoPortAdapter("FILL" + std::to_string(1000 + chip), (chip + 1) << 8));
    adapters.addAdapter(twoPortAdapter("VH3F0C2A", 0x00770000));
    auto reading = readPortSetting(adapters, instanceId("A00D", "VH3F0C2AA"));
    ASSERT_FALSE(reading);
    EXPECT_EQ(reading.error().kind, ErrorKind::notFound);
}

TEST(PortSetting, SaysWhyAPortCannotBeUsedAndOpensNothing)
{
    struct Case {
        const char* what;
        std::string instanceId;
        ErrorKind kind;
    };
    // An unsupported product is reported as noSetting even though its serial is attached; the
    // other ids end as notFound. A015 comes right after A014, the highest code in the position
    // table.
    const Case cases[] = {
        {"unsupported product", instanceId("6010", "VH3F0C2AA"), ErrorKind::noSetting},
        {"product just outside the range", instanceId("A015", "VH3F0C2AA"), ErrorKind::noSetting},
        {"serial not attached", instanceId("A00D", "VH3F0C2XA"), ErrorKind::notFound},
        {"serial shorter than a port's", "USB\\VID_0403&PID_A00D\\VH3F", ErrorKind::notFound},
        {"no product code", "ROOT\\PORTS\\0000", ErrorKind::notFound},
    };
    for (const Case& testCase : cases) {
        MemoryD2xx adapters;
        MemoryD2xx::Adapter& adapter = adapters.addAdapter(twoPortAdapter());
        auto reading = readPortSetting(adapters, testCase.instanceId);
        ASSERT_FALSE(reading) << testCase.what;
        EXPECT_EQ(reading.error().kind, testCase.kind) << testCase.what;
        // The refusal has to come before the adapter is opened.
        EXPECT_EQ(adapter.opens, 0) << testCase.what;
    }
}

TEST(PortSetting, ReportsAPortThatCannotBeOpenedOrRead)
{
    MemoryD2xx adapters;
    MemoryD2xx::Adapter& adapter = adapters.addAdapter(twoPortAdapter());
    adapter.openFailure = Error{ErrorKind::accessDenied, "this user may not open the adapter"};
    auto denied = readPortSetting(adapters, instanceId("A00D", "VH3F0C2AA"));
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().kind, ErrorKind::accessDenied);

    // Cleared so that the second read gets past opening and fails on the short read instead.
    adapter.openFailure.reset();
    adapter.readComesShort = true;
    auto shortRead = readPortSetting(adapters, instanceId("A00D", "VH3F0C2AA"));
    ASSERT_FALSE(shortRead);
    EXPECT_EQ(shortRead.error().kind, ErrorKind::io);
    // The short read happens with the adapter open, so the error path must close it as well.
    EXPECT_EQ(adapter.openNow, 0);
}

// Opening the adapter does not fail while a program uses the port, so its tty is asked.
TEST(PortSetting, APortWhoseTtyIsHeldIsInUse)
{
    for (bool suiteLock : {true, false}) {
        SCOPED_TRACE(suiteLock ? "a program of the suite holds the port" : "another program has the tty open");
        MemoryD2xx adapters;
        MemoryD2xx::Adapter& adapter = adapters.addAdapter(twoPortAdapter());
        testing::StandInTty portA;
        testing::StandInTty portB;
        // The paths are in port order, A then B, and only B's tty is held below.
        adapter.ttyPaths = {portA.path(), portB.path()};
        portB.holdInOtherProcess(suiteLock);

        auto reading = readPortSetting(adapters, instanceId("A00D", "VH3F0C2AB"));
        ASSERT_FALSE(reading);
        EXPECT_EQ(reading.error().kind, ErrorKind::busy);
        // The message must be the one for the tty that is held, so the user learns which port is
        // in use.
        EXPECT_EQ(reading.error().message, portB.inUseText());
        EXPECT_EQ(adapter.openNow, 0);

        // The other port's user does not keep this port from being set.
        EXPECT_TRUE(readPortSetting(adapters, instanceId("A00D", "VH3F0C2AA")));
    }
}

TEST(PortSetting, WritesOneByteAndKeepsTheOther31)
{
    MemoryD2xx adapters;
    MemoryD2xx::Adapter& adapter = adapters.addAdapter(twoPortAdapter());
    auto reading = readPortSetting(adapters, instanceId("A00D", "VH3F0C2AB"));
    ASSERT_TRUE(reading);
    // Copied before the write and changed at index 15, the byte of port B on an A00D; the whole
    // area is then compared, so a change to a neighbouring byte fails too.
    UserArea expected = adapter.userArea;
    expected[15] = 0x1C;
    ASSERT_TRUE(writePortSetting(adapters, reading.value().access, 0x1C));
    EXPECT_EQ(adapter.userArea, expected);
    EXPECT_EQ(adapter.writes, 1);
    EXPECT_EQ(adapter.openNow, 0);
}

TEST(PortSetting, WritesNothingToAPortInUseAReplacedAdapterOrAnAreaNotReadInFull)
{
    struct Case {
        const char* what;
        // Applied between a successful read and the write, so the write has to check the port and
        // adapter again and cannot rely on what the read found.
        void (*spoil)(MemoryD2xx::Adapter&, testing::StandInTty& tty);
        ErrorKind kind;
    };
    // The replaced adapter keeps its location and changes only its serial. The location in the
    // access record still leads to an adapter, and the write must notice that it is a different
    // one.
    const Case cases[] = {
        {"port in use", [](MemoryD2xx::Adapter&, testing::StandInTty& tty) { tty.holdInOtherProcess(true); },
         ErrorKind::busy},
        {"another adapter in its place",
         [](MemoryD2xx::Adapter& adapter, testing::StandInTty&) { adapter.serial = "VH77E01C"; }, ErrorKind::notFound},
        {"open fails",
         [](MemoryD2xx::Adapter& adapter, testing::StandInTty&) { adapter.openFailure = Error{ErrorKind::io, "gone"}; },
         ErrorKind::io},
        {"read comes short", [](MemoryD2xx::Adapter& adapter, testing::StandInTty&) { adapter.readComesShort = true; },
         ErrorKind::io},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        MemoryD2xx adapters;
        MemoryD2xx::Adapter& adapter = adapters.addAdapter(twoPortAdapter());
        testing::StandInTty tty;
        adapter.ttyPaths = {"", tty.path()};
        auto reading = readPortSetting(adapters, instanceId("A00D", "VH3F0C2AB"));
        ASSERT_TRUE(reading);
        testCase.spoil(adapter, tty);
        // Taken after the fault is applied, so the comparison below covers the write alone.
        const UserArea before = adapter.userArea;
        auto written = writePortSetting(adapters, reading.value().access, 0x1C);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind, testCase.kind) << written.error().message;
        // A short read must stop the write: the area goes back as a whole, and bytes that were not
        // read would overwrite the settings stored there.
        EXPECT_EQ(adapter.writes, 0);
        EXPECT_EQ(adapter.userArea, before);
        EXPECT_EQ(adapter.openNow, 0);
    }
}

}  // namespace
}  // namespace serialmode
