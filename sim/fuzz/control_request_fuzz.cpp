// velkorsim's control socket: any line gives one reply object that says whether it was done.
#include "control_requests.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static velkorsim::Simulator simulator;
    static const bool ready = [] {
        auto line = simulator.openLine();
        return line && simulator.addModule(*line, 470, {.slaveId = 1});
    }();
    if (!ready)
        std::abort();
    const std::string reply =
        velkorsim::runControlRequest(simulator, std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply.starts_with("{\"ok\": ") || !reply.ends_with("}") || reply.find('\n') != std::string::npos)
        std::abort();
    return 0;
}
