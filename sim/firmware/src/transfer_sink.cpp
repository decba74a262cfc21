/*
 * Checks a transfer without a socket or thread: the caller passes bytes to feed and gets back the
 * answer bytes they produced. Frames and faults go from the reader through callbacks into the
 * record, which keeps its state between calls, so a transfer may arrive in pieces. Two free
 * functions summarise a transfer and recognise a start frame.
 */
#include "frame_reader.h"
#include "transfer_record.h"
#include "velkorsim_firmware/firmware_receiver.h"

namespace velkorsim::firmware {

namespace {

constexpr WireFrame kStartFrameShape{':', 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, ';'};
constexpr std::size_t kUnitByte = 5;
constexpr std::size_t kChecksumByte = 6;

}  // namespace

// The callbacks capture this, so a Parts object must stay at its address; moving a TransferSink
// hands over the pointer and leaves the Parts in place.
struct TransferSink::Parts {
    explicit Parts(std::uint8_t unitAddress) : record(unitAddress) {
        reader.onFrame = [this](const WireFrame& frame) {
            // There is no line whose settings could be wrong, so no line fault is passed.
            const FrameVerdict verdict = record.take(frame, std::nullopt);
            if (verdict == FrameVerdict::DataAccepted) answers.push_back(kAccepted);
            if (verdict == FrameVerdict::DataRefused) answers.push_back(kRefused);
        };
        reader.onFault = [this](const std::string& reason) { record.addFault(reason); };
    }

    FrameReader reader;
    TransferRecord record;
    std::vector<std::uint8_t> answers;
};

TransferSink::TransferSink(std::uint8_t unitAddress) : parts_(std::make_unique<Parts>(unitAddress)) {}
TransferSink::~TransferSink() = default;
TransferSink::TransferSink(TransferSink&&) noexcept = default;
TransferSink& TransferSink::operator=(TransferSink&&) noexcept = default;

std::vector<std::uint8_t> TransferSink::feed(std::span<const std::uint8_t> bytes) {
    parts_->reader.feed(bytes);
    std::vector<std::uint8_t> answers;
    // Leaves the stored list empty, so an answer is returned once.
    answers.swap(parts_->answers);
    return answers;
}

const ReceivedTransfer& TransferSink::transfer() const { return parts_->record.transfer(); }

std::string transferSummary(const ReceivedTransfer& transfer) {
    std::size_t programmed = 0;
    // A byte written as 0xFF looks the same as an erased one and is not counted.
    for (std::uint8_t byte : transfer.image) programmed += byte != 0xFF;
    return std::to_string(transfer.dataFrames) + " data frames, " + std::to_string(programmed) + " bytes programmed, " +
           (transfer.complete() ? "complete" : "not ended") + ", " + std::to_string(transfer.faults.size()) +
           " bad frames";
}

std::optional<std::uint8_t> startFrameUnit(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kStartFrameShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kStartFrameShape.size(); ++i) {
        // The unit varies and the checksum varies with it, so positions 5 and 6 are not compared.
        // Bytes after the first eight are ignored.
        if (i != kUnitByte && i != kChecksumByte && bytes[i] != kStartFrameShape[i]) return std::nullopt;
    }
    return bytes[kUnitByte];
}

}  // namespace velkorsim::firmware
