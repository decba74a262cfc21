/*
 * Lists the serial ports of a Linux system from the directories it is given. Entries of the tty
 * class directory are matched against known name families, those of a family that may lack
 * hardware are checked for a UART, and the rest are sorted into a natural order. Stable names are
 * simply the sorted paths found in their own directory.
 */
#include <tessaro/serial_ports.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

namespace tessaro {

namespace {

struct PortFamily {
    std::string_view prefix;
    bool needsUart;  // the node exists for every possible port; only some have hardware
};

// The order here is also the order of the result, since the sort compares the index into this
// array first.
constexpr std::array<PortFamily, 4> kFamilies = {{
    {"ttyS", true},
    {"ttyAMA", false},  // the on-board UARTs of ARM boards (a Raspberry Pi's header)
    {"ttyUSB", false},
    {"ttyACM", false},
}};

// The kernel's PORT_UNKNOWN: no UART was found for the node.
constexpr int kNoUart = 0;

std::optional<int> portNumber(std::string_view name, std::string_view prefix)
{
    // A bare prefix with no number after it is not a port.
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The number must reach the end of the name: "ttyUSB10" gives 10, while "ttyS4x" or a number
    // too large for int is rejected.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

bool hasUart(const std::filesystem::path& device)
{
    std::ifstream typeFile(device / "type");
    int uartType = kNoUart;
    // A type file that is missing or unreadable as a number counts as no UART, so the port is left
    // out.
    return static_cast<bool>(typeFile >> uartType) && uartType != kNoUart;
}

struct FoundPort {
    size_t family;
    int number;
    std::string name;
};

} // namespace

std::vector<std::string> findSerialPorts(const std::filesystem::path& ttyClass)
{
    std::vector<FoundPort> found;
    std::error_code error;
    // With the error code passed in, a directory that can't be opened yields no entries instead of
    // an exception, and the list comes back empty.
    for (const auto& entry : std::filesystem::directory_iterator(ttyClass, error)) {
        const std::string name = entry.path().filename().string();
        for (size_t family = 0; family < kFamilies.size(); ++family) {
            const std::optional<int> number = portNumber(name, kFamilies[family].prefix);
            if (!number)
                continue;
            if (!kFamilies[family].needsUart || hasUart(entry.path()))
                found.push_back({family, *number, name});
            // No prefix in the table begins another, so once one family has matched the others
            // can't.
            break;
        }
    }
    // Comparing numbers instead of text puts ttyUSB2 before ttyUSB10.
    std::ranges::sort(found, [](const FoundPort& a, const FoundPort& b) {
        return std::tie(a.family, a.number) < std::tie(b.family, b.number);
    });
    std::vector<std::string> names;
    for (FoundPort& port : found)
        names.push_back(std::move(port.name));
    return names;
}

std::vector<std::string> findStablePortNames(const std::filesystem::path& byId)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(byId, error))
        paths.push_back(entry.path().string());
    std::ranges::sort(paths);
    return paths;
}

} // namespace tessaro
