/*
 * Builds the strings that name a link (serial, TCP or Tavrin device) and turns them, and found
 * addresses, into text for display. A Tavrin list entry is also read back: parseTavrinListEntry
 * expects what tavrinListEntry makes from a name in the form tavrinConnection gives, so the
 * wording of the three must change together.
 */
#include <tessaro/connection_strings.h>

#include <corvex/serial_device_path.h>

#include <algorithm>
#include <cstdio>

namespace tessaro {

namespace {
constexpr std::string_view kSerialPrefix = "varnholt_rtu://";
} // namespace

std::string serialConnection(std::string_view port)
{
    return std::string(kSerialPrefix) + std::string(port);
}

std::string tcpConnection(std::string_view address)
{
    return "varnholt_tcp://" + std::string(address);
}

std::string tavrinConnection(int deviceNumber)
{
    return "Tavrin Lite " + std::to_string(deviceNumber);
}

std::string linkShownName(std::string_view linkAddress)
{
    // Only serial links are shown differently from how they are stored; other addresses come back
    // unchanged.
    if (!linkAddress.starts_with(kSerialPrefix))
        return std::string(linkAddress);
    const std::string_view port = linkAddress.substr(kSerialPrefix.size());
    // A port without a device path is shown by its bare name.
    return corvex::serialDevicePath(port).value_or(std::string(port));
}

std::string addressText(const Ipv4Address& address)
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "."
        + std::to_string(address[2]) + "." + std::to_string(address[3]);
}

std::vector<std::string> uniqueAddressTexts(std::span<const Ipv4Address> found)
{
    // Equal addresses only: 10.0.0.1 is another module than 10.0.0.12, although its text
    // begins the other's.
    std::vector<std::string> texts;
    for (const Ipv4Address& address : found) {
        std::string text = addressText(address);
        // Keeps the first of equal addresses, so the order of found is preserved.
        if (std::ranges::find(texts, text) == texts.end())
            texts.push_back(std::move(text));
    }
    return texts;
}

std::string tavrinListEntry(std::string_view deviceName, int model)
{
    return std::string(deviceName) + " (" + std::to_string(model) + ")";
}

std::optional<TavrinEntry> parseTavrinListEntry(const std::string& entry)
{
    TavrinEntry parsed{};
    char closing = 0;
    // "Tavrin Lite 2 (8126)" gives device 2 and model 8126. The %c takes whatever character
    // follows the model, so the count of 3 alone does not prove that the parenthesis was closed.
    if (std::sscanf(entry.c_str(), "Tavrin Lite %i (%i%c", &parsed.deviceNumber, &parsed.model,
                    &closing)
            != 3
        || closing != ')')
        return std::nullopt;
    return parsed;
}

} // namespace tessaro
