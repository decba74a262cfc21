// Simulated Varnholt modules on real transports: Modbus TCP endpoints and multi-drop RS-485
// lines on pseudo-terminals. The modules answer as docs/protocol.md says a module does.
//
//   velkorsim::Simulator sim;
//   auto line = sim.openLine();                          // a pty; sim.linePath(*line) names it
//   auto tcp = sim.openTcp("127.0.7.1", 502);            // port 0 picks a free one: sim.tcpPort(*tcp)
//   auto relay = sim.addModule(*line, 420, {.slaveId = 2});
//   sim.setInputPin(*relay, 3, true);                    // discrete input 3 of slave 2 now reads 1
//   sim.start();                                         // one thread serves every transport
//   ... a client talks to the pty or the TCP address ...
//   sim.setFault(*relay, velkorsim::Fault::lateReply(1500));
//   for (const auto& r : sim.requests()) ...             // what was served, byte for byte
//
// Every call is thread-safe and may be made while the simulator runs. Calls that can fail
// return a Result or Status carrying the reason.
//
// A module on a line hears a request only while the line's rate and parity, as the client
// set them with termios, equal the module's own baud and parity codes. (A Linux pty keeps
// no even-parity flag, so there a client set to even parity and one set to none are both
// heard by modules at none and at even; odd parity is told apart. termios has no 14400 or
// 28800 baud, so a module set to those codes cannot be reached on a pty.) A reply that
// falls due while no client has the line open is lost, as on a real port. Unit 0 is a broadcast:
// every module that hears it acts on a write (functions 5, 6, 15, 16) and none answers.
// On TCP a unit that no module of the endpoint has is answered with exception 0x0B
// (gateway target failed to respond), as a Modbus TCP gateway does.
#pragma once

#include <velkorsim/result.h>

#include <velkorsim_firmware/firmware_receiver.h>

#include <chrono>
#include <compare>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkorsim {

// A line or a TCP endpoint.
struct TransportId {
    int value = -1;
    auto operator<=>(const TransportId&) const = default;
};

struct ModuleId {
    int value = -1;
    auto operator<=>(const ModuleId&) const = default;
};

struct ModuleOptions {
    uint8_t slaveId = 247;
    int baudCode = 4;              // 9600
    int parityCode = 0;            // none
    std::optional<int> firmware = std::nullopt;  // the model's own when empty
    // The interface the module reports (module_info_s), the model's own when empty: a 410
    // made with Ethernet reports itself as a 410E.
    std::optional<uint8_t> interfaceCode = std::nullopt;
};

// Baud and parity codes as the module reports them (module_info_s).
struct LineSettings {
    int baudCode;
    int parityCode;
    auto operator<=>(const LineSettings&) const = default;
};

enum class FaultKind {
    None,
    NoReply,         // the module does not hear the request and does not act on it
    LateReply,       // acts, and answers after delayMs
    BadChecksum,     // acts; the reply's CRC is wrong (TCP, having no CRC: its transaction id is)
    WrongUnit,       // acts; the reply names another unit
    TooShort,        // acts; the reply lacks its last data byte (framing itself is intact)
    Exception,       // refuses with exceptionCode and does not act
    DropConnection,  // TCP: closes the client's connection without acting; on a line: as NoReply
    Trickle,         // acts, and sends its reply one byte at a time, delayMs apart
};

struct Fault {
    FaultKind kind = FaultKind::None;
    int delayMs = 0;
    uint8_t exceptionCode = 0;

    static Fault none() { return {}; }
    static Fault noReply() { return {FaultKind::NoReply}; }
    static Fault lateReply(int delayMs) { return {FaultKind::LateReply, delayMs}; }
    static Fault badChecksum() { return {FaultKind::BadChecksum}; }
    static Fault wrongUnit() { return {FaultKind::WrongUnit}; }
    static Fault tooShort() { return {FaultKind::TooShort}; }
    static Fault exception(uint8_t code) { return {FaultKind::Exception, 0, code}; }
    static Fault dropConnection() { return {FaultKind::DropConnection}; }
    static Fault trickle(int gapMs) { return {FaultKind::Trickle, gapMs}; }

    // A module that fails in the middle of a sequence: it serves `requests` requests as usual
    // before the fault takes hold.
    Fault afterServing(int requests) const
    {
        Fault later = *this;
        later.servedFirst = requests;
        return later;
    }
    // A passing fault: it ends by itself after `requests` requests.
    Fault forRequests(int requests) const
    {
        Fault passing = *this;
        passing.faultedRequests = requests;
        return passing;
    }

    int servedFirst = 0;
    int faultedRequests = 0;  // 0: until another fault is set
};

// One request a module heard. A broadcast is recorded once, with unit 0.
struct ServedRequest {
    TransportId transport;
    uint8_t unit = 0;
    uint8_t function = 0;
    uint16_t address = 0;        // the Modbus address on the wire (0-based)
    uint16_t count = 0;          // items asked for or written; 1 for functions 5 and 6
    std::vector<uint8_t> data;   // the value bytes of 5 and 6, the data bytes of 15 and 16
    FaultKind fault = FaultKind::None;
};

// The request record keeps this many of the newest requests; the older ones are dropped and
// counted, so that a client flooding a module cannot grow the simulator without end.
inline constexpr size_t kKeptRequests = 10000;

// A stretch of the request record. Requests are numbered from 0 in the order they were heard
// since the record was last cleared.
struct RequestRecordPiece {
    uint64_t dropped = 0;  // the oldest requests, numbered below this, that the record let go
    uint64_t heard = 0;    // every request heard: the number the next one will get
    uint64_t first = 0;    // the number of requests.front()
    std::vector<ServedRequest> requests;
};

struct ModuleSummary {
    ModuleId id;
    TransportId transport;
    uint16_t model = 0;
    uint8_t slaveId = 0;
};

// Told of each firmware transfer a module received, on the serving thread.
using FirmwareListener = std::function<void(const ModuleSummary&, const firmware::ReceivedTransfer&)>;

class Simulator {
public:
    Simulator();
    ~Simulator();  // stops serving and closes every transport
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The serving thread. Transports and modules may be added before or after start.
    Status start();
    void stop();

    // A new multi-drop line on a pseudo-terminal, set to 9600 baud, 8N1, raw.
    Result<TransportId> openLine();
    Result<std::string> linePath(TransportId line) const;
    // Another node's port on the line, as on an RS-485 bus: it hears every frame, the
    // client's requests and the modules' replies. What is written to it is not heard.
    Result<std::string> addListeningPort(TransportId line);
    // Whether the modules' replies take the wire time of the line's rate, 11 bit times a
    // character (a 255-byte reply at 1200 baud takes over two seconds). Off on a new line,
    // where a reply leaves in one piece.
    Status setWireTime(TransportId line, bool on);
    // Whether the modules hear the client at any rate it sets, as behind a converter that
    // does not pass the rate on. Off on a new line.
    Status setAnyRate(TransportId line, bool on);

    // A Modbus TCP endpoint on a dotted IPv4 address; port 0 picks a free port. It serves 32
    // clients at once and closes at once the connection of any more; a connection that
    // neither sends nor takes anything for 30 seconds is closed.
    Result<TransportId> openTcp(const std::string& address, uint16_t port);
    Status setIdleTimeout(TransportId endpoint, std::chrono::milliseconds idle);
    Result<uint16_t> tcpPort(TransportId endpoint) const;
    Result<std::string> tcpAddress(TransportId endpoint) const;

    // A USB acquisition device: a module at slave ID 1 on a pty of its own, announced where
    // the library's USB enumeration finds it (corvex/simulated_usb.h) for as long as it lives.
    Result<ModuleId> addUsbDevice(uint16_t model);

    // Closes the pty or the listening socket and its connections; its modules are removed.
    Status closeTransport(TransportId transport);

    // Refused for an unknown model, an invalid slave ID, baud or parity code, or a slave ID
    // that the transport already serves.
    Result<ModuleId> addModule(TransportId where, uint16_t model, ModuleOptions options = {});
    std::vector<ModuleSummary> modules() const;

    // Pins, as a technician would wire them: polarity (register 1105) decides how a pin level
    // reads on the wire. Inputs are numbered from 1 across the input banks; outputs from 1
    // across the output and relay banks. On a programmable-I/O module both are the points
    // 1-96 of the image, and an input pin matters only while its port is an input port.
    Status setInputPin(ModuleId module, int point, bool high);
    Result<bool> outputPin(ModuleId module, int point) const;

    // The raw reading of A/D channel 1..n while no self-test reference is selected.
    Status setAnalogInput(ModuleId module, int channel, uint16_t raw);
    // Channel `channel` rises from 0 to `top` over each `period` and starts again, as a knob
    // turned slowly round would; setting the channel's reading ends the ramp.
    Status setAnalogRamp(ModuleId module, int channel, uint16_t top, std::chrono::milliseconds period);
    // What input register 1021-1023 report: the 10x gain flag and the ranges of D/A 1 and 2.
    Status setDaConfiguration(ModuleId module, int16_t gain, int16_t rangeChannel1,
                              int16_t rangeChannel2);
    // The self-test references of a module with D/A outputs (A/D configuration byte 0):
    // what A/D channel 1 reads against ground (reference 1), and how far A/D channel `channel`
    // reads from D/A output `channel`'s code while reference 4 or 8 feeds one into the other,
    // for codes from `fromCode` up. A healthy module reads 0 and exactly the code.
    Status setGroundOffset(ModuleId module, uint16_t raw);
    Status setLoopbackError(ModuleId module, int channel, int error, uint16_t fromCode = 0);

    // Any register as the module would serve it, by its 1-based number.
    Result<uint16_t> holdingRegister(ModuleId module, int number) const;
    Result<uint16_t> inputRegister(ModuleId module, int number) const;

    Result<uint8_t> slaveId(ModuleId module) const;
    Result<LineSettings> lineSettings(ModuleId module) const;

    // Takes effect with the next request the module hears.
    Status setFault(ModuleId module, Fault fault);

    // A module on a line takes the firmware updater's frames addressed to it (a start frame
    // for its slave ID, at the rate it listens at) until the end frame, or until the line is
    // closed; the transfer is kept as the module's latest. Refused while it has had none.
    Result<firmware::ReceivedTransfer> receivedFirmware(ModuleId module) const;
    // The same over TCP: firmware receivers on `ports` of a TCP endpoint's address (the
    // updaters use 502 and 4030) for the endpoint's modules. Binding port 502 needs root (or
    // CAP_NET_BIND_SERVICE); a port that cannot be had fails the call and opens none.
    Status takeFirmwareOverTcp(TransportId endpoint, std::vector<uint16_t> ports = {502, 4030});
    void setFirmwareListener(FirmwareListener listener);

    // The requests kept (at most kKeptRequests), oldest first.
    std::vector<ServedRequest> requests() const;
    // At most `most` requests from number `from` on (from the oldest kept when those before
    // it are dropped).
    RequestRecordPiece requests(uint64_t from, size_t most) const;
    void clearRequests();
    // True once at least count requests were heard since the record was cleared (kept or
    // dropped); false when the timeout ran out first.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace velkorsim
