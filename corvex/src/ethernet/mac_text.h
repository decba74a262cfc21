// MAC addresses as the programs write them: six pairs of hexadecimal digits joined by '-'.
#pragma once

#include "wire_format.h"

#include <optional>
#include <string_view>

namespace corvex::ethernet {

// Nothing unless the text is exactly "XX-XX-XX-XX-XX-XX" (digits of either case).
std::optional<Mac> parseMacText(std::string_view text);

} // namespace corvex::ethernet
