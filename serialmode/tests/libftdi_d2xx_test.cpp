// No adapter is attached where the suite runs: these tests hold the libusb side to its
// "nothing there" answers. Everything behind an open adapter is tested through the EEPROM image
// functions and the in-memory adapter.
#include "serialmode/libftdi_d2xx.h"

#include <gtest/gtest.h>

namespace serialmode {
namespace {

TEST(LibftdiD2xx, FindsNoAdapterWhereNoneIsAttached)
{
    LibftdiD2xx adapters;
    auto count = adapters.deviceCount();
    if (count) {
        if (count.value() != 0)
            GTEST_SKIP() << "an adapter of the maker is attached to this machine";
        EXPECT_TRUE(adapters.ports().empty());
    } else {
        EXPECT_EQ(count.error().kind, ErrorKind::notFound) << count.error().message;
    }
    auto serial = adapters.serialNumber(0);
    ASSERT_FALSE(serial);
    EXPECT_EQ(serial.error().kind, ErrorKind::notFound);
}

TEST(LibftdiD2xx, OpensNothingAtALocationWithoutAnAdapter)
{
    LibftdiD2xx adapters;
    auto opened = adapters.openByLocation(portLocation(0x00FF7F00, 0));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, ErrorKind::notFound) << opened.error().message;
}

}  // namespace
}  // namespace serialmode
