// Which serial ports are offered, and what changing a port's settings leaves on the port.
#include <corvex/port_settings.h>
#include <tessaro/serial_ports.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Checks the search for ports against a directory tree built to look like the kernel's tty class,
// and the port settings against a pseudo-terminal. The first fixture makes a directory for each
// device, with an optional type file, and hands its root to the search functions. The second opens
// a terminal pair, changes one end through corvex and reads the result back. The fixtures share
// nothing, and what a SetUp makes, its TearDown removes or closes.
class FakeTtyClass : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // directories.
        root = fs::temp_directory_path() / ("tessaro-tty-" + std::to_string(getpid()));
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void addDevice(const std::string& name, std::optional<int> uartType = std::nullopt)
    {
        fs::create_directories(root / name);
        // Without a uartType the directory has no type file at all, which is a different case from
        // a type of 0.
        if (uartType)
            std::ofstream(root / name / "type") << *uartType << "\n";
    }

    fs::path root;
};

TEST_F(FakeTtyClass, OffersAdaptersAndOnlyThoseOnBoardPortsThatHaveAUart)
{
    addDevice("ttyS0", 4);
    addDevice("ttyS1", 0);   // a node without hardware
    addDevice("ttyS2");      // no type at all
    addDevice("ttyS10", 4);
    addDevice("ttyS3", 4);
    addDevice("ttyUSB1");
    addDevice("ttyUSB0");
    addDevice("ttyACM0");
    addDevice("tty0");
    addDevice("ttyprintk");
    addDevice("ttyUSBx");
    addDevice("ttyAMA0");

    // ttyS10 after ttyS3 shows that ports sort by number and not by text, and on-board ports come
    // before adapters. ttyAMA0 and the adapters are offered without a type file.
    EXPECT_EQ(tessaro::findSerialPorts(root),
              (std::vector<std::string>{"ttyS0", "ttyS3", "ttyS10", "ttyAMA0", "ttyUSB0", "ttyUSB1", "ttyACM0"}));
}

TEST_F(FakeTtyClass, StableNamesAreTheFullPathsOfTheByIdLinks)
{
    const fs::path byId = root / "by-id";
    fs::create_directories(byId);
    // The links are made in reverse order and point at nothing this test creates, so the result
    // must be sorted and must name the link without needing its target.
    fs::create_symlink("../../ttyUSB1", byId / "usb-FTDI_FT232R_USB_UART_B2-if00-port0");
    fs::create_symlink("../../ttyUSB0", byId / "usb-FTDI_FT232R_USB_UART_A1-if00-port0");

    EXPECT_EQ(tessaro::findStablePortNames(byId),
              (std::vector<std::string>{(byId / "usb-FTDI_FT232R_USB_UART_A1-if00-port0").string(),
                                        (byId / "usb-FTDI_FT232R_USB_UART_B2-if00-port0").string()}));
    EXPECT_TRUE(tessaro::findStablePortNames(root / "absent").empty());
}

TEST_F(FakeTtyClass, AMissingClassDirectoryOffersNoPort)
{
    EXPECT_TRUE(tessaro::findSerialPorts(root / "absent").empty());
}

class PseudoTerminal : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(openpty(&master, &port, nullptr, nullptr, nullptr), 0); }
    void TearDown() override
    {
        close(port);
        close(master);
    }

    termios settings() const
    {
        termios current{};
        tcgetattr(port, &current);
        return current;
    }

    int master = -1;
    int port = -1;
};

TEST_F(PseudoTerminal, OpeningSettingsReplaceWhateverThePortHad)
{
    termios earlier = settings();
    cfsetspeed(&earlier, B19200);
    earlier.c_cflag = (earlier.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    ASSERT_EQ(tcsetattr(port, TCSANOW, &earlier), 0);

    const auto rate = corvex::changePortSettings(
        port, {.rate = 9600, .parity = corvex::PortParity::None, .eightDataBits = true});

    EXPECT_EQ(rate, 9600u);
    const termios now = settings();
    EXPECT_EQ(cfgetospeed(&now), B9600);
    EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(now.c_cflag & PARENB, 0u);
    EXPECT_NE(now.c_cflag & CSTOPB, 0u) << "stop bits are not the program's to change";
}

TEST_F(PseudoTerminal, RatesWithoutAClassicConstantReachThePort)
{
    // 14400 and 28800 have no B constant in Linux's termios.h, 1200 and 921600 do. Both kinds must
    // come back exactly, from the change and from a separate query.
    for (uint32_t rate : {14400u, 28800u, 1200u, 921600u}) {
        corvex::PortChange change;
        change.rate = rate;
        EXPECT_EQ(corvex::changePortSettings(port, change), rate);
        EXPECT_EQ(corvex::portRate(port), rate);
    }
}

TEST_F(PseudoTerminal, ParityChangesAloneKeepTheRate)
{
    // A pseudo-terminal clears PARENB whatever is asked; PARODD survives and tells odd from even.
    corvex::PortChange odd;
    odd.rate = 38400;
    odd.parity = corvex::PortParity::Odd;
    corvex::changePortSettings(port, odd);
    EXPECT_NE(settings().c_cflag & PARODD, 0u);

    corvex::PortChange even;
    // This change sets no rate, so the 38400 returned is the one the first change left on the
    // port.
    even.parity = corvex::PortParity::Even;
    EXPECT_EQ(corvex::changePortSettings(port, even), 38400u);
    EXPECT_EQ(settings().c_cflag & PARODD, 0u);
}

TEST(PortSettings, ADescriptorThatIsNoPortReportsNoRate)
{
    corvex::PortChange change;
    change.rate = 9600;
    EXPECT_EQ(corvex::changePortSettings(-1, change), std::nullopt);
    // /dev/null opens but is no terminal, so here a valid descriptor has no rate, unlike the -1
    // above.
    const int file = open("/dev/null", O_RDWR);
    EXPECT_EQ(corvex::portRate(file), std::nullopt);
    close(file);
}

} // namespace
