/*
 * Sorts a firmware image's non-empty bytes into those the walked range covers and those left out,
 * starting from the bytes the reader already found past the image.
 */
#include "coverage.h"

namespace varnholt::updater {

Coverage coverageOf(const HexFile& file, AddressRange walked, bool endFrameCarriesFirstByte) {
    Coverage coverage{0, file.bytesPastImage};
    for (std::size_t address = 0; address < file.image.size(); ++address) {
        if (file.image[address] == kEmptyByte) continue;
        // `last` is the lower end, because ranges run downwards.
        if (address >= walked.last && address <= walked.first) {
            ++coverage.dataFrames;
        } else if (address != 0 || !endFrameCarriesFirstByte) {
            ++coverage.bytesNotSent;
        }
    }
    return coverage;
}

}  // namespace varnholt::updater
