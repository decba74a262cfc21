// Modbus transports over libmodbus. The shared core sends a raw request, receives the
// framed reply (libmodbus checks the CRC on RTU) and checks the unit; each transport adds
// its time limits and what it does to get the line clean before a request.
#pragma once

#include "link.h"

#include <modbus/modbus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace corvex {

class ModbusLink : public Link {
public:
    ~ModbusLink() override;

    int exchange(uint8_t unit, std::span<const uint8_t> request, size_t replyLength,
                 std::vector<uint8_t>& reply) override;
    void replyRejected() override { failed(); }

protected:
    explicit ModbusLink(modbus_t* context);

    modbus_t* context() const { return m_context; }

    // Readies the link for a request of requestBytes with a reply of up to replyBytes PDU
    // bytes: sets the time limits, cleans the line or reconnects. 0 or a corvex_error.
    virtual int prepare(size_t requestBytes, size_t replyBytes) = 0;

    // A broadcast has gone to the transport: returns once the modules may be addressed again.
    virtual void broadcastSent() {}

    // Whether the header of a received reply answers a request to the unit.
    virtual bool headerAnswers(const uint8_t* adu, uint8_t unit) const = 0;

    // Called after an exchange failed (never for an exception reply, which is a complete
    // answer).
    virtual void failed() = 0;

private:
    modbus_t* m_context;
};

// A Modbus RTU line on a serial port, or the serial function of a USB acquisition device.
class RtuLink final : public ModbusLink {
public:
    // The open link, or null with the corvex_error in error.
    static std::unique_ptr<RtuLink> open(const std::string& devicePath, int& error);
    // A USB device's port is the library's own: its settings are not offered to the program.
    static std::unique_ptr<RtuLink> openUsb(const std::string& devicePath, int& error);

    int commHandle() const override;

private:
    RtuLink(modbus_t* context, bool portOffered) : ModbusLink(context), m_portOffered(portOffered) {}
    static std::unique_ptr<RtuLink> openPort(const std::string& devicePath, bool portOffered, int& error);
    int prepare(size_t requestBytes, size_t replyBytes) override;
    bool headerAnswers(const uint8_t* adu, uint8_t unit) const override { return adu[0] == unit; }
    void broadcastSent() override;
    void failed() override {}

    bool m_portOffered;
};

// A Modbus TCP connection to one address and port.
class TcpLink final : public ModbusLink {
public:
    static std::unique_ptr<TcpLink> open(const std::string& address, uint16_t port, int& error);

private:
    using ModbusLink::ModbusLink;
    int prepare(size_t requestBytes, size_t replyBytes) override;
    bool headerAnswers(const uint8_t* adu, uint8_t unit) const override;
    void failed() override { m_connected = false; }

    bool m_connected = true;
};

// The corvex_error for the errno that a failed libmodbus call left.
int errorFromModbusErrno(int error);

} // namespace corvex
