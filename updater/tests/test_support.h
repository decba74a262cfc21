#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware_image.h"
#include "transfer.h"

namespace varnholt::updater::fixtures {

// Collects what a run prints and the pauses it asks for, without waiting for them.
struct RunRecord {
    std::string out;
    std::string err;
    std::vector<std::chrono::milliseconds> pauses;
    int keyPresses = 0;

    TransferEnvironment environment();
};

// An address of its own for each test process, so tests may run side by side on port 502.
std::string processLoopbackAddress();

// A directory removed again at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::filesystem::path write(const std::string& name, const std::string& content) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An Intel HEX file written by srec_cat from `data` placed at `offset`, with srec_cat's
// further output options (record size, address length, start address).
std::filesystem::path srecCatHexFile(const TempDir& dir, const std::string& data, unsigned long offset,
                                     const std::string& outputOptions);

// A full image whose bytes take every value, 0xFF (empty) included, from address 0 up.
FirmwareImage patternImage(std::size_t size);

// The image as the module should hold it after a transfer of `range` from `image`.
std::vector<std::uint8_t> expectedModuleMemory(const FirmwareImage& image, std::uint16_t highest,
                                               std::uint16_t lowest);

}  // namespace varnholt::updater::fixtures
