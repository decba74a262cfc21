#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velkorsim::firmware {

using WireFrame = std::array<std::uint8_t, 8>;

// Cuts a byte stream into 8-byte frames between ":" and ";". Bytes that cannot start a
// frame are reported once per run and skipped, so one damaged frame does not take the
// rest of the transfer with it.
class FrameReader {
public:
    std::function<void(const WireFrame&)> onFrame;
    std::function<void(const std::string& reason)> onFault;

    void feed(std::span<const std::uint8_t> bytes);
    bool holdsPartialFrame() const { return !pending_.empty(); }

private:
    std::vector<std::uint8_t> pending_;
};

}  // namespace velkorsim::firmware
