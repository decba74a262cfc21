#pragma once

#include <cstdint>
#include <string>

#include "edition.h"
#include "firmware_image.h"
#include "transfer.h"

namespace varnholt::updater {

struct SerialTarget {
    std::string portName;  // "com3", or the device path given
    std::string device;
    unsigned baudRate;
    std::uint8_t unit;
    AddressRange range;
};

// Two start frames, a data frame for each non-empty address of the range, an end frame.
// Nothing is read back: the module is silent on the serial line.
TransferResult runSerialPath(const SerialTarget& target, const FirmwareImage& image,
                             const TransferEnvironment& environment);

}  // namespace varnholt::updater
