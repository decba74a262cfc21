#include "transfer_record.h"

namespace velkorsim::firmware {

namespace {

constexpr std::uint16_t kStartAddress = 0xFFFF;

std::uint8_t expectedSequence(std::size_t dataFrames) { return static_cast<std::uint8_t>(dataFrames); }

}  // namespace

void TransferRecord::addFault(const std::string& reason) {
    transfer_.faults.push_back({framesSeen_, reason});
}

FrameVerdict TransferRecord::refuse(const std::string& reason) {
    transfer_.faults.push_back({framesSeen_ - 1, reason});
    if (transfer_.startFrames == 0 || transfer_.complete()) return FrameVerdict::Ignored;
    // A refused frame still used its sequence number on the updater's side.
    ++transfer_.dataFrames;
    return FrameVerdict::DataRefused;
}

FrameVerdict TransferRecord::take(const WireFrame& frame, const std::optional<std::string>& lineFault) {
    ++framesSeen_;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 6; ++i) sum += frame[i];
    if (static_cast<std::uint8_t>(sum) != frame[6]) return refuse("checksum mismatch");
    if (frame[5] != unitAddress_) {
        return refuse("frame for unit " + std::to_string(frame[5]) + ", this is unit " +
                      std::to_string(unitAddress_));
    }
    if (lineFault) return refuse(*lineFault);

    const auto address = static_cast<std::uint16_t>(frame[1] << 8 | frame[2]);
    const std::uint8_t data = frame[3];
    const std::uint8_t sequence = frame[4];

    if (address == kStartAddress && data == 0xFF && sequence == 0) {
        if (transfer_.dataFrames > 0 || transfer_.complete()) transfer_ = ReceivedTransfer{};
        ++transfer_.startFrames;
        return FrameVerdict::Start;
    }
    if (transfer_.startFrames == 0) return refuse("frame before any start frame");
    if (address == 0) return takeAddressZero(data, sequence);
    if (transfer_.complete()) return refuse("data frame after the end frame");
    if (address >= kModuleMemorySize) return refuse("address " + std::to_string(address) + " beyond memory");
    if (sequence != expectedSequence(transfer_.dataFrames)) {
        return refuse("sequence " + std::to_string(sequence) + ", expected " +
                      std::to_string(expectedSequence(transfer_.dataFrames)));
    }
    transfer_.image[address] = data;
    transfer_.dataAddresses.push_back(address);
    ++transfer_.dataFrames;
    return FrameVerdict::DataAccepted;
}

// Address 0 is both the end frame's address and the last data address of the widest
// serial range. A frame there with the next sequence number is the end frame; it is
// taken as such until a second one with the number after it shows the first was data.
FrameVerdict TransferRecord::takeAddressZero(std::uint8_t data, std::uint8_t sequence) {
    if (!transfer_.complete()) {
        if (sequence != expectedSequence(transfer_.dataFrames)) {
            return refuse("end frame with sequence " + std::to_string(sequence) + ", expected " +
                          std::to_string(expectedSequence(transfer_.dataFrames)));
        }
        transfer_.endFrames = 1;
        transfer_.endFrameData = data;
        transfer_.endFrameSequence = sequence;
        return FrameVerdict::End;
    }
    if (sequence == transfer_.endFrameSequence) {
        ++transfer_.endFrames;  // sent twice by the older updater
        return FrameVerdict::End;
    }
    if (transfer_.endFrames == 1 && sequence == expectedSequence(transfer_.dataFrames + 1)) {
        transfer_.image[0] = transfer_.endFrameData;
        transfer_.dataAddresses.push_back(0);
        ++transfer_.dataFrames;
        transfer_.endFrameData = data;
        transfer_.endFrameSequence = sequence;
        return FrameVerdict::End;
    }
    return refuse("frame after the end frame");
}

}  // namespace velkorsim::firmware
