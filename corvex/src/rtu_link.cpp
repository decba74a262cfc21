#include "modbus_link.h"

#include <corvex/corvex_errors.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace corvex {
namespace {

constexpr uint32_t kOpeningRate = 9600;
constexpr uint32_t kBitsPerCharacter = 11;  // start, 8 data, parity or second stop, stop
constexpr uint32_t kFirstByteAllowanceUs = 500000;
constexpr uint32_t kShortestGapUs = 20000;
constexpr size_t kRtuOverhead = 3;  // unit and CRC around the PDU
// What the modules on a line get to act on a broadcast before the next request: nobody
// answers one, so nothing else tells when they are ready.
constexpr auto kBroadcastTurnaround = std::chrono::milliseconds(100);

uint32_t rateOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return kOpeningRate;  // rates without a constant (14400, 28800) time like 9600
    }
}

void setTimeout(modbus_t* context, int (*setter)(modbus_t*, uint32_t, uint32_t), uint64_t microseconds)
{
    setter(context, static_cast<uint32_t>(microseconds / 1000000), static_cast<uint32_t>(microseconds % 1000000));
}

} // namespace

std::unique_ptr<RtuLink> RtuLink::open(const std::string& devicePath, int& error)
{
    return openPort(devicePath, true, error);
}

std::unique_ptr<RtuLink> RtuLink::openUsb(const std::string& devicePath, int& error)
{
    return openPort(devicePath, false, error);
}

std::unique_ptr<RtuLink> RtuLink::openPort(const std::string& devicePath, bool portOffered, int& error)
{
    modbus_t* context = modbus_new_rtu(devicePath.c_str(), kOpeningRate, 'N', 8, 1);
    if (context == nullptr) {
        error = CORVEX_ERROR_OPEN;
        return nullptr;
    }
    if (modbus_connect(context) != 0) {
        modbus_free(context);
        error = CORVEX_ERROR_OPEN;
        return nullptr;
    }
    // libmodbus opens the port non-blocking; every wait goes through its select with our limits.
    error = 0;
    return std::unique_ptr<RtuLink>(new RtuLink(context, portOffered));
}

int RtuLink::commHandle() const
{
    return m_portOffered ? modbus_get_socket(context()) : -1;
}

int RtuLink::prepare(size_t requestBytes, size_t replyBytes)
{
    // The port's rate may have been changed through commHandle(), so it is read each time.
    termios settings{};
    uint32_t rate = kOpeningRate;
    if (tcgetattr(modbus_get_socket(context()), &settings) == 0)
        rate = rateOf(cfgetospeed(&settings));
    const uint64_t characterUs = (1000000ull * kBitsPerCharacter + rate - 1) / rate;
    const uint64_t onWireUs = characterUs * (requestBytes + replyBytes + 2 * kRtuOverhead);
    setTimeout(context(), modbus_set_response_timeout, kFirstByteAllowanceUs + onWireUs);
    setTimeout(context(), modbus_set_byte_timeout, std::max<uint64_t>(kShortestGapUs, 5 * characterUs));
    // Whatever came in since (a late reply, noise) must not be read as the next reply. Only
    // what came in: output still on its way (a broadcast) belongs to the line.
    tcflush(modbus_get_socket(context()), TCIFLUSH);
    return 0;
}

void RtuLink::broadcastSent()
{
    tcdrain(modbus_get_socket(context()));
    std::this_thread::sleep_for(kBroadcastTurnaround);
}

} // namespace corvex
