// A rate a client set through termios2 (BOTHER) has no Bnnn constant that <termios.h> could
// report; the firmware updaters set every rate that way.
#pragma once

#include <cstdint>
#include <optional>

namespace velkorsim {

// The output rate of the line at `fd` when it was set as a number; nothing otherwise.
std::optional<uint32_t> otherRate(int fd);

} // namespace velkorsim
