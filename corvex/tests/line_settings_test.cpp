// The serial port's own settings, changed through the comm handle as the host tab does.
#include "simulated_modules.h"

#include <corvex/baud_codes.h>

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corvex::testing {
namespace {

// Parity is left alone: a pseudo-terminal cannot carry it (the kernel clears PARENB), so
// the simulated line tells even parity from none by the modules' own setting only.
void setRate(int fd, speed_t speed)
{
    termios settings{};
    ASSERT_EQ(tcgetattr(fd, &settings), 0);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &settings), 0) << strerror(errno);
}

using LineSettings = SimulatedModules;

TEST_P(LineSettings, TheCommHandleIsTheOpenPort)
{
    const int fd = m_link.getCommHandle();
    ASSERT_GE(fd, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(fd, &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), B9600);
    EXPECT_EQ(settings.c_cflag & CSIZE, CS8);
    EXPECT_EQ(settings.c_cflag & PARENB, 0u);
}

TEST_P(LineSettings, AModuleMovedTo19200AnswersOnlyThere)
{
    comm_params_s params{*baudCodeOfRate(19200), kParityNone};
    ASSERT_EQ(m_link.Ioctl(kRelayModule, IOCTL_SET_COMM_PARAMS, &params), 8);

    module_info_s info{};
    EXPECT_EQ(m_link.Ioctl(kRelayModule, IOCTL_GET_MODULE_INFO, &info), CORVEX_ERROR_TIMEOUT);
    setRate(m_link.getCommHandle(), B19200);
    ASSERT_EQ(m_link.Ioctl(kRelayModule, IOCTL_GET_MODULE_INFO, &info), 16);
    EXPECT_EQ(info.baud_code, 6);
    // The modules left at 9600 do not hear this rate.
    EXPECT_EQ(m_link.Ioctl(kDigitalModule, IOCTL_GET_MODULE_INFO, &info), CORVEX_ERROR_TIMEOUT);
}

TEST_P(LineSettings, ABroadcastMovesEveryModuleOnTheLine)
{
    m_sim.clearRequests();
    comm_params_s params{*baudCodeOfRate(38400), kParityEven};
    ASSERT_EQ(m_link.Ioctl(0, IOCTL_SET_COMM_PARAMS, &params), 0);
    ASSERT_TRUE(m_sim.waitForRequests(1, std::chrono::seconds(2)));
    setRate(m_link.getCommHandle(), B38400);
    for (uint8_t slave : {kRelayModule, kProgrammableModule, kDigitalModule}) {
        module_info_s info{};
        ASSERT_EQ(m_link.Ioctl(slave, IOCTL_GET_MODULE_INFO, &info), 16) << int{slave};
        EXPECT_EQ(info.baud_code, params.baud_code);
        EXPECT_EQ(info.parity_code, kParityEven);
    }
}

// A second link on a port is refused before it touches the port's settings, with a text
// that names the holder; once the holder closes, the port is free.
TEST_P(LineSettings, ASecondLinkOnThePortIsToldWhoHoldsIt)
{
    setRate(m_link.getCommHandle(), B19200);
    CCorvexW32 second;
    EXPECT_EQ(second.Open(m_connection.data()), CORVEX_ERROR_PORT_IN_USE);
    EXPECT_EQ(std::string(corvex_strerror(CORVEX_ERROR_PORT_IN_USE)).rfind(
                  "port in use by PID " + std::to_string(getpid()) + " (", 0),
              0u)
        << corvex_strerror(CORVEX_ERROR_PORT_IN_USE);
    termios settings{};
    ASSERT_EQ(tcgetattr(m_link.getCommHandle(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), B19200);

    m_link.Close();
    EXPECT_EQ(second.Open(m_connection.data()), 0);
}

INSTANTIATE_TEST_SUITE_P(Corvex, LineSettings, ::testing::Values(Transport::Line), transportName);

} // namespace
} // namespace corvex::testing
