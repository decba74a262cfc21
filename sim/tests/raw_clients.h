// Clients that speak bytes, not Modbus, so that tests see exactly what the simulator sends:
// a TCP socket and the client side of a pseudo-terminal line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velkorsim::testing {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

class RawTcp {
public:
    RawTcp(const std::string& address, uint16_t port);
    ~RawTcp();
    bool connected() const { return m_fd >= 0; }
    void send(const Bytes& bytes);
    // Whatever arrives until `expected` bytes are there or nothing more comes within `wait`.
    Bytes receive(size_t expected, milliseconds wait);
    // True when the peer closed the connection within `wait`.
    bool closedByPeer(milliseconds wait);

private:
    int m_fd = -1;
};

class RawLine {
public:
    explicit RawLine(const std::string& path);
    ~RawLine();
    bool opened() const { return m_fd >= 0; }
    // Sets the client's side of the line, as a program does with termios.
    void configure(uint32_t rate, char parity);
    void send(const Bytes& bytes);
    Bytes receive(size_t expected, milliseconds wait);

private:
    int m_fd = -1;
};

// Frames a request, as a client does on each transport.
Bytes rtuFrame(uint8_t unit, const Bytes& pdu);
Bytes mbapFrame(uint16_t transaction, uint8_t unit, const Bytes& pdu);

// A loopback address of this process, so that parallel test runs never share a port.
std::string ownLoopbackAddress(uint8_t second);

} // namespace velkorsim::testing
