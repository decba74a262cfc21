#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <variant>

#include "console.h"
#include "firmware_image.h"

namespace varnholt::updater {

inline constexpr std::size_t kMaxHexLineLength = 299;

struct HexReadError {
    std::size_t lineNumber;  // counted from 1
    std::string message;
};

struct HexReaderOptions {
    std::size_t imageSize;
    bool reportsReading;  // "reading file", "length = %d", "Skipping %d" ...
};

// Reads Intel HEX records into an image of `imageSize` bytes. The record type and the
// checksum are not examined: every record with a non-zero count is data at its load
// address, and the first record with count 0 ends the file. Whatever cannot be read
// as such a record stops the reading with the line it was found on, so a damaged file
// never reaches the module.
std::variant<FirmwareImage, HexReadError> readHexRecords(std::istream& input,
                                                         const HexReaderOptions& options,
                                                         const Console& console);

}  // namespace varnholt::updater
