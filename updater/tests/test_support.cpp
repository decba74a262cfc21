/*
 * Gives the transfer tests their surroundings: a record of output, pauses and key presses in place
 * of a real console, an own loopback address, temporary files, and images with the memory expected
 * from them.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace varnholt::updater::fixtures {

// The callbacks hold a pointer to this record, so it must stay in place and outlive the
// environment and its copies.
TransferEnvironment RunRecord::environment() {
    return {{[this](std::string_view text) { out += text; }, [this](std::string_view text) { err += text; }},
            [this](std::chrono::milliseconds pause) { pauses.push_back(pause); },
            [this] { ++keyPresses; }};
}

std::string processLoopbackAddress() {
    const auto pid = static_cast<unsigned>(getpid());
    // The low 22 bits of the process id fill the address: 70000 is 0x11170 and gives
    // 127.65.17.112.
    return "127." + std::to_string(64 + ((pid >> 16) & 63)) + "." + std::to_string((pid >> 8) & 255) + "." +
           std::to_string(pid & 255);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "updater-test-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so `pattern` then holds the real
    // path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() { std::filesystem::remove_all(path_); }

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
    const auto file = path_ / name;
    // The temporary stream closes at the end of this statement, so the content is written before
    // the path is returned.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::filesystem::path srecCatHexFile(const TempDir& dir, const std::string& data, unsigned long offset,
                                     const std::string& outputOptions) {
    const auto binary = dir.write("data.bin", data);
    const auto hex = dir.path() / "data.hex";
    const std::string command = std::string(SREC_CAT_PATH) + " " + binary.string() + " -binary -offset " +
                                std::to_string(offset) + " -o " + hex.string() + " -intel " + outputOptions;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    return hex;
}

FirmwareImage patternImage(std::size_t size) {
    FirmwareImage image(size);
    for (std::size_t address = 0; address < size; ++address) {
        // As 7 is odd, each 256-byte page holds every value once. The first 0xFF is at 0x0049: 73
        // * 7 = 511.
        image[address] = static_cast<std::uint8_t>(address * 7 + address / 256);
    }
    return image;
}

std::vector<std::uint8_t> expectedModuleMemory(const FirmwareImage& image, std::uint16_t highest,
                                               std::uint16_t lowest) {
    std::vector<std::uint8_t> memory(0x8000, kEmptyByte);
    // `highest` must lie inside both the image and the 0x8000 bytes of memory.
    for (std::size_t address = lowest; address <= highest; ++address) memory[address] = image[address];
    return memory;
}

}  // namespace varnholt::updater::fixtures
