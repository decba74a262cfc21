// Datagrams that reach a simulated Ethernet module: any datagram is either a request the
// module answers, with an answer it can frame, or passed over.
#include "module_datagrams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velkorsim::ethernet;
    const auto request = parseRequest(std::span<const std::uint8_t>(data, size));
    if (!request)
        return 0;
    if (const auto* search = std::get_if<SearchRequest>(&*request)) {
        searchAnswer(search->requestId, EthernetModuleSettings{.mac = {2, 0, 0, 0, 0, 1}, .name = "fuzz"});
    } else if (const auto* settings = std::get_if<SettingsRequest>(&*request)) {
        settingsAnswer(settings->requestId, settings->settings.mac, settings->settings.taken);
    } else if (const auto* read = std::get_if<WirelessReadRequest>(&*request)) {
        const WirelessLinkSettings link{.ssid = "fuzz"};
        wirelessReadAnswer(read->requestId, read->mac, &link);
    } else {
        const auto& wireless = std::get<WirelessSettingsRequest>(*request);
        wirelessSettingsAnswer(wireless.requestId, wireless.mac, wireless.wellFormed);
        // A request the module takes holds no field that overran its room.
        if (wireless.wellFormed && (wireless.link.ssid.size() > 32 || wireless.link.key.size() > 63))
            __builtin_trap();
    }
    return 0;
}
