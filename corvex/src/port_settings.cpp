// termios2 reaches rates that have no Bnnn constant; it cannot share a file with
// <termios.h>, whose struct of the same name differs.
#include <corvex/port_settings.h>

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <array>
#include <cstring>
#include <utility>

namespace corvex {

namespace {

// Rates with a classic constant are stored as that constant, as every other program and the
// serial drivers expect; only the rest travel as BOTHER with the number itself.
constexpr std::array<std::pair<uint32_t, unsigned>, 11> kRateConstants = {{
    {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {921600, B921600},
}};

void setRate(termios2& settings, uint32_t rate)
{
    unsigned constant = BOTHER;
    for (const auto& [known, code] : kRateConstants)
        if (known == rate)
            constant = code;
    settings.c_cflag = (settings.c_cflag & ~CBAUD) | constant;
    settings.c_cflag &= ~(CIBAUD);  // input rate follows the output rate
    settings.c_ospeed = rate;
    settings.c_ispeed = rate;
}

uint32_t rateOf(const termios2& settings)
{
    const unsigned constant = settings.c_cflag & CBAUD;
    for (const auto& [rate, code] : kRateConstants)
        if (code == constant)
            return rate;
    return settings.c_ospeed;
}

void setParity(termios2& settings, PortParity parity)
{
    settings.c_cflag &= ~(PARENB | PARODD);
    if (parity == PortParity::Odd)
        settings.c_cflag |= PARENB | PARODD;
    else if (parity == PortParity::Even)
        settings.c_cflag |= PARENB;
}

} // namespace

std::optional<uint32_t> changePortSettings(int fd, const PortChange& change)
{
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return std::nullopt;
    if (change.rate)
        setRate(settings, *change.rate);
    if (change.parity)
        setParity(settings, *change.parity);
    if (change.eightDataBits)
        settings.c_cflag = (settings.c_cflag & ~CSIZE) | CS8;
    // A refused write leaves the port as it was, which the read-back below reports.
    ioctl(fd, TCSETS2, &settings);
    return portRate(fd);
}

std::optional<uint32_t> portRate(int fd)
{
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return std::nullopt;
    return rateOf(settings);
}

static_assert(sizeof(termios2) <= sizeof(SavedPortSettings::bytes));

std::optional<SavedPortSettings> savePortSettings(int fd)
{
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return std::nullopt;
    SavedPortSettings saved{};
    std::memcpy(saved.bytes, &settings, sizeof settings);
    return saved;
}

bool restorePortSettings(int fd, const SavedPortSettings& saved)
{
    termios2 settings;
    std::memcpy(&settings, saved.bytes, sizeof settings);
    return ioctl(fd, TCSETS2, &settings) == 0;
}

} // namespace corvex
