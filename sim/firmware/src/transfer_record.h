#pragma once

#include <optional>
#include <string>

#include "frame_reader.h"
#include "velkorsim_firmware/firmware_receiver.h"

namespace velkorsim::firmware {

// A module's answers to a data frame over TCP.
inline constexpr std::uint8_t kAccepted = 'A';
inline constexpr std::uint8_t kRefused = 'N';

enum class FrameVerdict {
    Start,
    DataAccepted,
    DataRefused,  // a data frame that failed a check: the module asks for it again
    End,
    Ignored,      // not part of a transfer
};

// Checks each frame as the module does and keeps what a transfer delivered.
class TransferRecord {
public:
    explicit TransferRecord(std::uint8_t unitAddress) : unitAddress_(unitAddress) {}

    // `lineFault` says why the line itself was wrong when the frame arrived, if it was.
    FrameVerdict take(const WireFrame& frame, const std::optional<std::string>& lineFault);
    void addFault(const std::string& reason);

    const ReceivedTransfer& transfer() const { return transfer_; }

private:
    FrameVerdict refuse(const std::string& reason);
    FrameVerdict takeAddressZero(std::uint8_t data, std::uint8_t sequence);

    std::uint8_t unitAddress_;
    std::size_t framesSeen_ = 0;
    ReceivedTransfer transfer_;
};

}  // namespace velkorsim::firmware
