/*
 * Converts between a port's stored byte, its settings and their text. Decoding tests single bits,
 * while encoding looks up a whole byte in a table, so the two are not exact inverses;
 * storedSettings runs one after the other to show what a choice becomes once stored.
 */
#include "serialmode/interface_byte.h"

#include <algorithm>

namespace serialmode {

namespace {

constexpr std::uint8_t kInterfaceBits = 0x03;
constexpr std::uint8_t kEchoBit = 0x08;
constexpr std::uint8_t kTerminationBit = 0x10;
constexpr std::uint8_t kHalfDuplexBit = 0x20;

// Values written by the page. RS-232 and RS-422 take no RS-485 options; for RS-485 the echo column
// applies only to half duplex, and termination adds kTerminationBit to the row's byte.
struct WrittenValue {
    PortInterface interface;
    bool halfDuplex;
    bool echo;
    std::uint8_t byte;
};

// 0x1A is the RS-422 code 2 with the echo and termination bits set. The RS-485 rows also carry bit
// 0x04, which decoding ignores, so 0x28 and 0x2C decode alike.
constexpr std::array<WrittenValue, 5> kWrittenValues{{
    {PortInterface::rs232, false, false, 0x01},
    {PortInterface::rs422, false, false, 0x1A},
    {PortInterface::rs485, false, false, 0x0C},
    {PortInterface::rs485, true, false, 0x24},
    {PortInterface::rs485, true, true, 0x2C},
}};

}  // namespace

InterfaceSettings decodeInterfaceByte(std::uint8_t byte)
{
    InterfaceSettings settings;
    for (const InterfaceChoice& choice : kInterfaceChoices) {
        // No choice has code 3, so a byte with both low bits set leaves the interface empty. 0x34
        // gives RS-485, half duplex, termination on and echo off.
        if ((byte & kInterfaceBits) == choice.readCode)
            settings.interface = choice.interface;
    }
    settings.echo = byte & kEchoBit;
    settings.termination = byte & kTerminationBit;
    settings.halfDuplex = byte & kHalfDuplexBit;
    return settings;
}

std::optional<std::uint8_t> encodeInterfaceByte(const InterfaceSettings& settings)
{
    if (!settings.interface)
        return std::nullopt;
    // For RS-232 and RS-422 the row is found by interface alone, so duplex, echo and termination
    // settings left over from RS-485 are ignored.
    if (*settings.interface != PortInterface::rs485) {
        for (const WrittenValue& row : kWrittenValues) {
            if (row.interface == *settings.interface)
                return row.byte;
        }
    }
    // The table has no full-duplex row with echo, so echo is dropped there; otherwise the search
    // would find no row. Half duplex with echo and termination gives 0x2C | 0x10 = 0x3C.
    const bool echo = settings.halfDuplex && settings.echo;
    for (const WrittenValue& row : kWrittenValues) {
        if (row.interface == PortInterface::rs485 && row.halfDuplex == settings.halfDuplex &&
            row.echo == echo)
            return static_cast<std::uint8_t>(row.byte | (settings.termination ? kTerminationBit : 0));
    }
    return std::nullopt;
}

InterfaceSettings storedSettings(const InterfaceSettings& choice)
{
    const auto byte = encodeInterfaceByte(choice);
    // Full-duplex RS-485 with termination and echo off encodes to 0x1C, which decodes with echo
    // on.
    return byte ? decodeInterfaceByte(*byte) : choice;
}

std::string describeInterfaceByte(std::uint8_t byte)
{
    const InterfaceSettings settings = decodeInterfaceByte(byte);
    if (!settings.interface)
        return "no interface";
    std::string text(interfaceText(*settings.interface));
    // The duplex mode is named for RS-485 only: 0x1A reads "RS-422, termination on, echo on".
    if (*settings.interface == PortInterface::rs485)
        text += ", " + std::string(settings.halfDuplex ? kHalfDuplexText : kFullDuplexText);
    text += std::string(", termination ") + (settings.termination ? "on" : "off");
    text += std::string(", echo ") + (settings.echo ? "on" : "off");
    return text;
}

std::optional<PortInterface> interfaceFromText(std::string_view text)
{
    // The match is exact, including case, so the empty text of a list without a selection gives no
    // interface.
    auto found = std::find_if(kInterfaceChoices.begin(), kInterfaceChoices.end(),
                              [text](const InterfaceChoice& choice) { return choice.text == text; });
    if (found == kInterfaceChoices.end())
        return std::nullopt;
    return found->interface;
}

std::string_view interfaceText(PortInterface interface)
{
    for (const InterfaceChoice& choice : kInterfaceChoices) {
        if (choice.interface == interface)
            return choice.text;
    }
    return {};
}

}  // namespace serialmode
