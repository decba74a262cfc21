// What the user types as a MAC address and what a module sends back during recovery: any
// text gives a lamp state, and any reply a match, without reading past the input.
#include "ethconfig/recovery_rules.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ethconfig::checkMacText(text);
    for (const auto& step : ethconfig::setupDialogue({}))
        ethconfig::matchReply(text, step.awaited);
    return 0;
}
