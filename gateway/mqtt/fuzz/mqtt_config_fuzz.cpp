// The [mqtt] table is read from a file a person wrote.
#include <gateway/mqtt/config.h>

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    toml::table document;
    try {
        document = toml::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const toml::parse_error&) {
        return 0;  // the daemon's own reading of the file reports these
    }
    gateway::mqtt::readMqttConfig(document, "fuzz.toml", [](std::string_view line) { return line == "hall"; });
    return 0;
}
