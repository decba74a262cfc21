#pragma once

#include <cstddef>

#include "edition.h"
#include "hex_reader.h"

namespace varnholt::updater {

// What a transfer will carry of a firmware file, known before the module is touched.
struct Coverage {
    std::size_t dataFrames;    // the non-empty bytes of the range walked, one frame each
    std::size_t bytesNotSent;  // the file's other data bytes, those past the image included

    // Such a file is refused: start and end frames alone would change nothing in the
    // module and still look like an update that went through.
    bool leavesNothingToSend() const { return dataFrames == 0; }
};

// `endFrameCarriesFirstByte`: the end frame takes the byte at address 0 along, so that
// byte is sent although the range walked does not hold it.
Coverage coverageOf(const HexFile& file, AddressRange walked, bool endFrameCarriesFirstByte);

}  // namespace varnholt::updater
