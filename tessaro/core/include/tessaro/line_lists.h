// The baud-rate and parity lists that the Host and Module Configuration tabs show, and
// what a list position means. The rates come from corvex's baud-code table, so a list
// index is always the baud code minus one.
#pragma once

#include <corvex/port_settings.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// "1200" ... "921600", in baud-code order.
std::vector<std::string> baudRateListTexts();

inline constexpr std::array<std::string_view, 3> kParityListTexts = {"NONE", "ODD", "EVEN"};

// A module's baud code (1-13) or parity code (0-2) as a list position; nothing for any
// other code, so that the list shows no selection rather than a wrong one.
std::optional<int> listIndexOfBaudCode(int baudCode);
std::optional<int> listIndexOfParityCode(int parityCode);

// A list position as the codes that a module takes.
inline int baudCodeOfListIndex(int index) { return index + 1; }
inline int parityCodeOfListIndex(int index) { return index; }

// The rate of a baud-rate list position; nothing outside the list.
std::optional<uint32_t> baudRateOfListIndex(int index);

// The port parity of a parity list position; nothing outside the list.
std::optional<corvex::PortParity> portParityOfListIndex(int index);

// The settings of two list positions in words: "9600 baud, no parity".
std::string lineSettingsText(int rateIndex, int parityIndex);

} // namespace tessaro
