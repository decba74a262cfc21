/*
 * Feeds the raw input to the HEX reader once per edition, whose image size and progress texts
 * differ. Each pass needs a new stream, as reading uses one up.
 */
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "edition.h"
#include "hex_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const varnholt::updater::Console quiet{[](std::string_view) {}, [](std::string_view) {}};
    for (const auto* edition : {&varnholt::updater::kRiftup, &varnholt::updater::kVelriftup}) {
        std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
        varnholt::updater::readHexRecords(input, {edition->imageSize, edition->reportsReading}, quiet);
    }
    return 0;
}
