/*
 * Checks how connection strings are parsed into a serial, TCP or USB target, and which strings
 * give no target at all. Each test first asserts which kind of target came back and only then
 * reads its fields, since std::get throws on the wrong kind.
 */
#include "connection_string.h"

#include <gtest/gtest.h>

namespace corvex {
namespace {

struct SerialCase {
    const char* text;
    const char* path;
};

TEST(ConnectionString, SerialPortNamesBecomeDevicePaths)
{
    // COM ports count from 1 and ttyS devices from 0, so COM3 becomes ttyS2, in either letter
    // case. COMX has no number and is taken as a plain name under /dev, while an absolute path is
    // kept unchanged.
    const SerialCase cases[] = {
        {"varnholt_rtu://COM1", "/dev/ttyS0"},
        {"varnholt_rtu://COM3", "/dev/ttyS2"},
        {"varnholt_rtu://com12", "/dev/ttyS11"},
        {"varnholt_rtu://ttyUSB0", "/dev/ttyUSB0"},
        {"varnholt_rtu:///dev/pts/7", "/dev/pts/7"},
        {"varnholt_rtu://COMX", "/dev/COMX"},
    };
    for (const SerialCase& c : cases) {
        std::optional<ConnectionTarget> target = parseConnectionString(c.text);
        ASSERT_TRUE(target) << c.text;
        ASSERT_TRUE(std::holds_alternative<SerialTarget>(*target)) << c.text;
        EXPECT_EQ(std::get<SerialTarget>(*target).devicePath, c.path) << c.text;
    }
}

TEST(ConnectionString, TcpAddressesTakeAnOptionalPort)
{
    std::optional<ConnectionTarget> plain = parseConnectionString("varnholt_tcp://192.168.1.20");
    ASSERT_TRUE(plain && std::holds_alternative<TcpTarget>(*plain));
    EXPECT_EQ(std::get<TcpTarget>(*plain).address, "192.168.1.20");
    // No port was given, so the default applies.
    EXPECT_EQ(std::get<TcpTarget>(*plain).port, 502);

    std::optional<ConnectionTarget> withPort = parseConnectionString("varnholt_tcp://127.0.0.2:1502");
    ASSERT_TRUE(withPort && std::holds_alternative<TcpTarget>(*withPort));
    EXPECT_EQ(std::get<TcpTarget>(*withPort).port, 1502);
}

TEST(ConnectionString, UsbDevicesByNumber)
{
    std::optional<ConnectionTarget> target = parseConnectionString("Tavrin Lite 2");
    ASSERT_TRUE(target && std::holds_alternative<UsbTarget>(*target));
    EXPECT_EQ(std::get<UsbTarget>(*target).deviceNumber, 2);
}

TEST(ConnectionString, RefusesWhatIsNotAConnection)
{
    // Several entries sit just past a limit: COM0 and COM257, or ports 0 and 65536. Others lack a
    // part or carry trailing text, and a host name is refused where a numeric address is needed.
    for (const char* text : {"", "COM3", "varnholt_rtu://", "varnholt_rtu://COM0", "varnholt_rtu://COM257",
                             "varnholt_rtu://..", "varnholt_tcp://", "varnholt_tcp://10.0.0", "varnholt_tcp://host.example",
                             "varnholt_tcp://10.0.0.1:0", "varnholt_tcp://10.0.0.1:65536", "varnholt_tcp://10.0.0.1:x",
                             "Tavrin Lite ", "Tavrin Lite -1", "Tavrin Lite 2x", "varnholt_udp://10.0.0.1"})
        EXPECT_FALSE(parseConnectionString(text)) << '"' << text << '"';
}

} // namespace
} // namespace corvex
