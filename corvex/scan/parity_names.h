// The parities by the names the scanner reads and prints.
#pragma once

#include <corvex/port_settings.h>

#include <optional>
#include <string_view>

namespace corvex::scan {

std::string_view parityName(PortParity parity);
std::optional<PortParity> parityOfName(std::string_view name);

} // namespace corvex::scan
