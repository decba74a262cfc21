/*
 * Turns the text form of a MAC address into its six octets, rejecting the whole text at the first
 * character that does not fit.
 */
#include "mac_text.h"

namespace corvex::ethernet {

namespace {

constexpr std::size_t kMacTextLength = 17;

std::optional<std::uint8_t> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

} // namespace

std::optional<Mac> parseMacText(std::string_view text)
{
    if (text.size() != kMacTextLength)
        return std::nullopt;
    Mac mac{};
    for (std::size_t octet = 0; octet < mac.size(); ++octet) {
        const std::size_t at = octet * 3;
        const auto high = hexDigit(text[at]);
        const auto low = hexDigit(text[at + 1]);
        // The last pair starts at index 15, so index 17 is past the end and no separator is looked
        // for there. "2F" gives 2 << 4 | 15 = 47.
        if (!high || !low || (at + 2 < text.size() && text[at + 2] != '-'))
            return std::nullopt;
        mac[octet] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return mac;
}

} // namespace corvex::ethernet
