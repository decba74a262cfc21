// A serial line driven one raw Modbus request at a time, for programs that pass other
// masters' requests on (the gateway): the same port lock, time bounds, settling after a
// failed exchange and reply checks as every link of the library, but the caller hands in
// request PDUs and gets reply PDUs back as they travel.
//
//   int error = 0;
//   auto port = corvex::RtuPort::open("/dev/ttyUSB0", {.rate = 19200, .parity = PortParity::Even}, error);
//   std::vector<uint8_t> reply;
//   int result = port->exchange(3, request, reply);   // 0, or a negative corvex_error
#pragma once

#include <corvex/bus_record.h>
#include <corvex/port_settings.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvex {

class RtuLink;

struct RtuPortSettings {
    uint32_t rate = 9600;
    PortParity parity = PortParity::None;
};

class RtuPort {
public:
    // Takes the suite's port lock, opens the port and sets it to 8 data bits at the rate and
    // parity. Nothing on failure, with error a corvex_error (corvex_strerror names a holder).
    static std::unique_ptr<RtuPort> open(const std::string& devicePath, const RtuPortSettings& settings, int& error);
    ~RtuPort();

    // Whether the library can tell the length of the reply this request calls for, and so
    // carry it: the standard data functions.
    static bool carries(std::span<const uint8_t> requestPdu);

    // One exchange: 0 with the reply PDU (empty for a broadcast to unit 0, which returns once
    // the modules have had time to act on it); CORVEX_ERROR_EXCEPTION with the module's
    // exception reply PDU; CORVEX_ERROR_TIMEOUT, CORVEX_ERROR_BAD_REPLY or CORVEX_ERROR_LINK
    // (the port is gone) with an empty reply; CORVEX_ERROR_ARGUMENT for a request it cannot carry.
    int exchange(uint8_t unit, std::span<const uint8_t> requestPdu, std::vector<uint8_t>& reply);

    // Every frame from now on, on the thread that calls exchange.
    void setObserver(BusObserver observer);

private:
    explicit RtuPort(std::unique_ptr<RtuLink> link);
    std::unique_ptr<RtuLink> m_link;
};

} // namespace corvex
