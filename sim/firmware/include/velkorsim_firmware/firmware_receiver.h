#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkorsim::firmware {

// How the simulated module answers data frames on TCP. Start and end frames get no
// answer, since the updater reads none for them.
enum class ReplyMode {
    Accept,           // "A"
    OtherByte,        // `ReplyPlan::otherByte`
    Silence,          // nothing: the updater's 100 ms time-out runs out
    CloseConnection,  // the module drops the connection
};

// Answers with "A" up to data frame `fromDataFrame` (counted from 0), then as `mode` says.
struct ReplyPlan {
    ReplyMode mode = ReplyMode::Accept;
    std::uint8_t otherByte = 'N';
    std::size_t fromDataFrame = 0;
};

struct ReceiverSettings {
    std::uint8_t unitAddress = 1;
    ReplyPlan replies;
    // On a pseudo-terminal: the rate the line must be set to (8 data bits, no parity and
    // one stop bit are always checked); frames that arrive otherwise are refused.
    std::optional<unsigned> lineBaudRate;
    // On a pseudo-terminal: after this data frame (counted from 0) the line carries one XOFF
    // byte (0x13) back to the updater, as an echoing adapter or noise would.
    std::optional<std::size_t> xoffAfterDataFrame;
};

struct FrameFault {
    std::size_t frameIndex;  // counted over every frame received, from 0
    std::string reason;
};

inline constexpr std::size_t kModuleMemorySize = 0x8000;

// What the module received in its latest transfer (a start frame after data begins a new one).
struct ReceivedTransfer {
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kModuleMemorySize, 0xFF);
    std::vector<std::uint16_t> dataAddresses;  // in the order they arrived
    std::size_t startFrames = 0;
    std::size_t dataFrames = 0;
    std::size_t endFrames = 0;
    std::uint8_t endFrameData = 0;
    std::uint8_t endFrameSequence = 0;
    std::vector<FrameFault> faults;

    bool complete() const { return endFrames > 0; }
};

// "5 data frames, 5 bytes programmed, complete, 0 bad frames"
std::string transferSummary(const ReceivedTransfer& transfer);

// The frame checks of one module fed by a transport that serves it already: a simulated
// line hands over the bytes of a transfer addressed to one of its modules.
class TransferSink {
public:
    explicit TransferSink(std::uint8_t unitAddress);
    ~TransferSink();
    TransferSink(TransferSink&&) noexcept;
    TransferSink& operator=(TransferSink&&) noexcept;

    // Gives the module's answers to the data frames among `bytes`: "A" for one taken, "N"
    // for one refused (an updater over TCP reads them; on a line nobody listens).
    std::vector<std::uint8_t> feed(std::span<const std::uint8_t> bytes);
    const ReceivedTransfer& transfer() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The unit a start frame at the front of `bytes` addresses; nothing when they do not begin
// with a whole start frame.
std::optional<std::uint8_t> startFrameUnit(std::span<const std::uint8_t> bytes);

// The module's side of a firmware transfer, on a pseudo-terminal or a TCP address, served
// by its own thread from construction to destruction.
class FirmwareReceiver {
public:
    // Creates a pseudo-terminal; the updater opens `linePath()`.
    static std::unique_ptr<FirmwareReceiver> onPseudoTerminal(const ReceiverSettings& settings);
    // Listens on `address`:`port`, one connection at a time.
    static std::unique_ptr<FirmwareReceiver> onTcp(const std::string& address, std::uint16_t port,
                                                   const ReceiverSettings& settings);

    virtual ~FirmwareReceiver() = default;

    // The pseudo-terminal's slave device, or "address:port" on TCP.
    virtual std::string linePath() const = 0;

    // Waits until everything sent so far has been taken in (the pseudo-terminal drained,
    // every TCP connection closed), then returns the transfer. Throws when `timeout` ends first.
    virtual ReceivedTransfer waitUntilIdle(std::chrono::milliseconds timeout) = 0;
};

}  // namespace velkorsim::firmware
