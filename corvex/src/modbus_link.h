// Modbus transports. libmodbus opens the port or connection (and adds the CRC to an RTU
// request); each transport reads and checks the reply's framing itself within the call's
// time bounds (libmodbus bounds only the gaps between bytes, not the whole reply, and
// cannot check a TCP reply's header against its request). The shared core checks the PDU.
#pragma once

#include "line_settling.h"
#include "link.h"
#include "reply_reader.h"
#include "rtu_timing.h"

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
    // lockDescriptor, when not -1, holds the port's lock and is closed after the port.
    explicit ModbusLink(modbus_t* context, int lockDescriptor = -1);

    modbus_t* context() const { return m_context; }
    int descriptor() const { return modbus_get_socket(m_context); }

    // Readies the link for a request to the unit of requestBytes with a reply of up to
    // replyBytes PDU bytes: sets the time limits, cleans the line or reconnects. 0 or a
    // corvex_error.
    virtual int prepare(uint8_t unit, size_t requestBytes, size_t replyBytes) = 0;

    // Frames the request PDU for the unit and sends it. 0 or a corvex_error.
    virtual int send(uint8_t unit, std::span<const uint8_t> request) = 0;

    // A broadcast has gone out: returns once the link may carry the next request. 0 or a
    // corvex_error.
    virtual int broadcastSent(uint8_t function, size_t replyLength) = 0;

    // Reads the reply to the request just sent to the unit and gives its PDU, checked for
    // framing, unit and length: replyLength bytes, or 2 for an exception to function.
    // 0 or a corvex_error.
    virtual int receive(uint8_t unit, uint8_t function, size_t replyLength, std::vector<uint8_t>& pdu) = 0;

    // Called after an exchange failed (never for an exception reply, which is a complete
    // answer).
    virtual void failed() = 0;

    // The request as it goes on the wire, for the observer; called after send.
    virtual std::vector<uint8_t> wireRequest(uint8_t unit, std::span<const uint8_t> request) const = 0;
    // What a reply that failed the checks was, judged from m_heard.
    virtual FrameOutcome badReplyOutcome(uint8_t unit, std::span<const uint8_t> request) const = 0;

    // While observed, receive leaves here the reply's bytes as they came off the wire.
    std::vector<uint8_t> m_heard;

private:
    int carry(uint8_t unit, std::span<const uint8_t> request, size_t replyLength, std::vector<uint8_t>& reply);
    void observeRequest(uint8_t unit, std::span<const uint8_t> request, FrameOutcome outcome);
    void observeReply(uint8_t unit, std::span<const uint8_t> request, int result, const std::vector<uint8_t>& reply);

    BusRecord m_observedRequest;

    modbus_t* m_context;
    int m_lockDescriptor;
};

// A Modbus RTU line on a serial port, or the serial function of a USB acquisition device.
class RtuLink final : public ModbusLink {
public:
    // The open link, or null with the corvex_error in error: CORVEX_ERROR_PORT_IN_USE when
    // another program of the suite holds the port.
    static std::unique_ptr<RtuLink> open(const std::string& devicePath, int& error);
    // A USB device's port is the library's own: its settings are not offered to the program.
    static std::unique_ptr<RtuLink> openUsb(const std::string& devicePath, int& error);

    int commHandle() const override;
    void setTurnaround(std::optional<std::chrono::microseconds> turnaround) override;

private:
    RtuLink(modbus_t* context, int lockDescriptor, bool portOffered)
        : ModbusLink(context, lockDescriptor), m_portOffered(portOffered)
    {
    }
    static std::unique_ptr<RtuLink> openPort(const std::string& devicePath, bool portOffered, int& error);
    int prepare(uint8_t unit, size_t requestBytes, size_t replyBytes) override;
    int send(uint8_t unit, std::span<const uint8_t> request) override;
    int broadcastSent(uint8_t function, size_t replyLength) override;
    int receive(uint8_t unit, uint8_t function, size_t replyLength, std::vector<uint8_t>& pdu) override;
    int receiveFrame(ReplyReader& reader, uint8_t unit, uint8_t function, size_t replyLength, std::vector<uint8_t>& pdu);
    void failed() override;
    std::vector<uint8_t> wireRequest(uint8_t unit, std::span<const uint8_t> request) const override;
    FrameOutcome badReplyOutcome(uint8_t unit, std::span<const uint8_t> request) const override;

    bool m_portOffered;
    std::optional<std::chrono::microseconds> m_turnaround;
    std::chrono::microseconds m_firstByteBound{};
    std::chrono::microseconds m_replyBound{};
    std::chrono::microseconds m_characterGap{};
    RtuSettling m_settling{};
    // The exchange under way: its unit, and when the line last spoke in it (the request's
    // hand-over, then each reply byte).
    uint8_t m_unit = 0;
    Clock::time_point m_lastHeard;
    // Set when an exchange failed: the next request first waits for the line to fall quiet.
    std::optional<FailedExchange> m_failed;
};

// A Modbus TCP connection to one address and port.
class TcpLink final : public ModbusLink {
public:
    static std::unique_ptr<TcpLink> open(const std::string& address, uint16_t port, int& error);

private:
    using ModbusLink::ModbusLink;
    int prepare(uint8_t unit, size_t requestBytes, size_t replyBytes) override;
    int send(uint8_t unit, std::span<const uint8_t> request) override;
    int broadcastSent(uint8_t function, size_t replyLength) override;
    int receive(uint8_t unit, uint8_t function, size_t replyLength, std::vector<uint8_t>& pdu) override;
    int receiveBy(Clock::time_point completeBy, uint8_t unit, size_t replyLength, std::vector<uint8_t>& pdu);
    void failed() override { m_connected = false; }
    std::vector<uint8_t> wireRequest(uint8_t unit, std::span<const uint8_t> request) const override;
    FrameOutcome badReplyOutcome(uint8_t unit, std::span<const uint8_t> request) const override;

    bool m_connected = true;
    uint16_t m_transaction = 0;
};

} // namespace corvex
