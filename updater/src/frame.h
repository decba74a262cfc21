#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "edition.h"
#include "firmware_image.h"

namespace varnholt::updater {

// ":" address-high address-low data sequence unit checksum ";"
using Frame = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t kFrameStart = ':';
inline constexpr std::uint8_t kFrameEnd = ';';

Frame makeFrame(std::uint16_t address, std::uint8_t data, std::uint8_t sequence, std::uint8_t unit);
Frame makeStartFrame(std::uint8_t unit);
// The end frame's sequence is the number of data frames sent.
Frame makeEndFrame(std::uint8_t data, std::size_t dataFramesSent, std::uint8_t unit);

// "Sent : FF FF FF 00 01 38 ;" -- the callers add the line ends each place needs.
std::string frameEcho(const Frame& frame);

// Calls `send` with the data frame of every non-empty address of `range`, walking down.
// `send` returns false to stop the walk. Returns the number of data frames sent.
std::size_t walkDataFrames(const FirmwareImage& image, AddressRange range, std::uint8_t unit,
                           const std::function<bool(const Frame&)>& send);

}  // namespace varnholt::updater
