/*
 * Turns a product code and port letter into the position of that port's interface byte in the user
 * area, by searching a small table of code groups.
 */
#include "serialmode/adapter_products.h"

#include <array>

namespace serialmode {

namespace {

struct BytePositions {
    std::array<std::string_view, 4> productCodes;
    std::size_t portAByte;  // every other port letter uses the byte after it
};

constexpr std::array<BytePositions, 4> kBytePositions{{
    {{"A009", "A00B", "A00F", "A011"}, 10},
    {{"A00A", "A00C", "A010", "A012"}, 12},
    {{"A00D", "A013"}, 14},
    {{"A00E", "A014"}, 16},
}};

}  // namespace

bool isMakerProductCode(std::string_view productCode)
{
    return productCode.size() == kFirstMakerProductCode.size() &&
           productCode >= kFirstMakerProductCode && productCode <= kLastMakerProductCode;
}

std::optional<std::size_t> interfaceByteIndex(std::string_view productCode, char portLetter)
{
    for (const BytePositions& group : kBytePositions) {
        for (std::string_view code : group.productCodes) {
            // Groups with two codes leave empty entries in the four-entry array, so an empty
            // product code must not match them. For A00D, port A gives 14 and port B gives 15.
            if (!code.empty() && code == productCode)
                return group.portAByte + (portLetter == 'A' ? 0 : 1);
        }
    }
    return std::nullopt;
}

}  // namespace serialmode
