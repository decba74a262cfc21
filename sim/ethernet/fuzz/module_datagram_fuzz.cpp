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
    } else {
        const auto& settings = std::get<SettingsRequest>(*request);
        settingsAnswer(settings.requestId, settings.settings.mac, settings.settings.taken);
    }
    return 0;
}
