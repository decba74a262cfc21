#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace varnholt::updater {

// An address range walked from `first` down to `last`, both ends included.
struct AddressRange {
    std::uint16_t first;
    std::uint16_t last;
};

// The ranges each path walks; the module knows them too, so they are fixed, not options.
inline constexpr AddressRange kStandardSerialRange{0x18FF, 0x0003};
inline constexpr AddressRange k918xSerialRange{0x7F00, 0x0000};
inline constexpr AddressRange kTcpRange{0x7FFF, 0x0800};

// What separates the two editions of the updater. Everything else is shared code,
// so a fix made for one edition reaches the other.
struct Edition {
    std::string_view programName;
    std::string_view banner;
    std::span<const std::string_view> usageLines;
    std::size_t imageSize;
    bool hasKindForm;          // the five-argument serial form with /t=
    bool reportsReading;       // the HEX reader's progress texts
    unsigned tcpPort;

    // TCP path
    std::chrono::milliseconds tcpStartFramePause;
    AddressRange tcpRange;
    std::chrono::milliseconds tcpDataFramePause;
    bool tcpReadsReplies;
    bool tcpEndFrameCarriesImageByte;
    int tcpEndFrameCopies;
    bool tcpAnnouncesReprogramming;  // the closing texts with the 3000 ms pause, else a 500 ms pause
};

extern const Edition kRiftup;
extern const Edition kVelriftup;

}  // namespace varnholt::updater
