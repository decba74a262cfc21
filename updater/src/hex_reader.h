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

// A firmware file as read: its image, and how many of its data bytes (0xFF aside) lay at
// addresses past the image, where nothing of it can go.
struct HexFile {
    FirmwareImage image;
    std::size_t bytesPastImage = 0;
};

// Reads Intel HEX records into an image of `imageSize` bytes. Data records (type 00) fill
// the image; extended segment and linear address records (02, 04) set the upper address
// bits of the data after them; start address records (03, 05) are no program and are
// passed over; an end record (type 01) or a record with count 0 ends the file. The
// checksum is not examined. Whatever cannot be read as such a record, a record of any
// other type among them, stops the reading with the line it was found on, so a damaged
// file never reaches the module.
std::variant<HexFile, HexReadError> readHexRecords(std::istream& input, const HexReaderOptions& options,
                                                   const Console& console);

}  // namespace varnholt::updater
