#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serialmode {

// The electrical interface of one adapter port, as its byte in the EEPROM user area selects it.
enum class PortInterface { rs232, rs422, rs485 };

struct InterfaceChoice {
    PortInterface interface;
    std::string_view text;     // as the page lists it
    std::uint8_t readCode;     // bits 0–1 of a stored byte that select it
};

inline constexpr std::array<InterfaceChoice, 3> kInterfaceChoices{{
    {PortInterface::rs232, "RS-232", 1},
    {PortInterface::rs422, "RS-422", 2},
    {PortInterface::rs485, "RS-485", 0},
}};

inline constexpr std::string_view kHalfDuplexText = "Half-Duplex";
inline constexpr std::string_view kFullDuplexText = "Full-Duplex";

// What a port's byte says, and what the page shows. No interface when bits 0–1 are both set.
struct InterfaceSettings {
    std::optional<PortInterface> interface;
    bool halfDuplex = false;
    bool termination = false;
    bool echo = false;
};

InterfaceSettings decodeInterfaceByte(std::uint8_t byte);

// The byte to store for the settings, from the table of written values. Nothing while no interface
// is chosen: a byte the user never picked is not worth overwriting the stored one with.
std::optional<std::uint8_t> encodeInterfaceByte(const InterfaceSettings& settings);

// What the port reads back once `choice` is stored: the settings that do not apply to the chosen
// interface take the bits its byte carries (full-duplex RS-485 stores echo on, RS-422 stores echo
// and termination on, RS-232 neither). Unchanged while no interface is chosen.
InterfaceSettings storedSettings(const InterfaceSettings& choice);

// "RS-485, Half-Duplex, termination off, echo on"; "no interface" when bits 0–1 are both set.
std::string describeInterfaceByte(std::uint8_t byte);

std::optional<PortInterface> interfaceFromText(std::string_view text);
std::string_view interfaceText(PortInterface interface);

}  // namespace serialmode
