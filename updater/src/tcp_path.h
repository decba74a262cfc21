#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "edition.h"
#include "firmware_image.h"
#include "transfer.h"

namespace varnholt::updater {

struct TcpTarget {
    in_addr address;
    unsigned port;
    std::uint8_t unit;
};

// The TCP exchange: the module answers each data frame with "A" within 100 ms (the
// older edition reads no answers and paces the frames itself).
TransferResult runTcpPath(const Edition& edition, const TcpTarget& target, const FirmwareImage& image,
                          const TransferEnvironment& environment);

}  // namespace varnholt::updater
