// Set topics and their payloads come from whoever may publish to the broker.
#include <gateway/mqtt/module_poll.h>

#include <string_view>

// Splits the input at its first newline into topic and payload and runs the set-topic parsing on
// them, ignoring the results, since only a crash counts. Without a newline, everything is topic
// and the payload is empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\n');
    std::string_view topic = input.substr(0, split);
    std::string_view payload = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    gateway::mqtt::Topics topics("plant/hall");
    topics.commandTarget(topic);
    for (auto kind : {values::PointKind::DigitalOutput, values::PointKind::AnalogOutput})
        gateway::mqtt::commandValue(kind, payload);
    gateway::mqtt::shownCommand(payload);
    return 0;
}
