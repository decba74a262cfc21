#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace serialmode {

// The maker's USB-to-serial adapters carry these product codes, under whatever vendor id; the
// product code is the USB product id written as four upper-case hexadecimal digits.
inline constexpr std::string_view kFirstMakerProductCode = "A009";
inline constexpr std::string_view kLastMakerProductCode = "A014";

// Compared as text, as the codes appear in an instance identifier.
bool isMakerProductCode(std::string_view productCode);

// Where a port's interface byte lies in the 32-byte user area, by product code and port letter;
// nothing for a product whose ports have no interface byte.
std::optional<std::size_t> interfaceByteIndex(std::string_view productCode, char portLetter);

}  // namespace serialmode
