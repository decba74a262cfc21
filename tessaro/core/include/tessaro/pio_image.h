// The 96-point image of a programmable-I/O module: 12 bytes, byte n holding points
// 8n+1 ... 8n+8 with the lowest point in bit 0.
#pragma once

#include <corvex/bank_layouts.h>

#include <array>
#include <cstdint>
#include <span>

namespace tessaro {

inline constexpr int kPioImagePoints = 96;
using PioImage = std::array<uint8_t, kPioImagePoints / 8>;

// `image` with point `point` (1-96) on when `on`, off otherwise.
void setImagePoint(PioImage& image, int point, bool on);

// The whole image that switches `point` to `state` (1 on, anything else off) on a module
// whose ports are `banks`: the last image read with that one bit changed, and every other
// input port written as 0, since the module ignores what is written there.
PioImage imageSwitchingPoint(PioImage lastRead, std::span<const bank_io_type> banks, int point,
                             uint8_t state);

} // namespace tessaro
