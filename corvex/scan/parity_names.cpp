/*
 * One table serves both directions by linear search, so each name the scanner prints for a listed
 * parity can be read back.
 */
#include "parity_names.h"

#include <array>
#include <utility>

namespace corvex::scan {
namespace {

constexpr std::array<std::pair<PortParity, std::string_view>, 3> kNames = {{
    {PortParity::None, "none"},
    {PortParity::Even, "even"},
    {PortParity::Odd, "odd"},
}};

} // namespace

std::string_view parityName(PortParity parity)
{
    for (const auto& [known, name] : kNames)
        if (known == parity)
            return name;
    // Reached for a value outside the table.
    return "unknown";
}

std::optional<PortParity> parityOfName(std::string_view name)
{
    for (const auto& [parity, known] : kNames)
        if (known == name)
            return parity;
    // The match is exact: "Even" and "" give nothing.
    return std::nullopt;
}

} // namespace corvex::scan
