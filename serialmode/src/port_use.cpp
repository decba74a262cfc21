#include "serialmode/port_use.h"

#include <portlock/port_lock.h>

#include <string_view>

namespace serialmode {

namespace {
constexpr std::string_view kDeviceFolder = "/dev/";
}  // namespace

Status checkPortUnused(D2xx& d2xx, std::uint32_t portLocation)
{
    auto tty = d2xx.ttyPath(portLocation);
    if (!tty)
        return tty.error();
    if (tty.value().empty())
        return Done{};  // no tty serves the port, so no program can hold it through one
    std::optional<portlock::Holder> holder = portlock::lockHolder(tty.value());
    if (!holder) {
        const std::vector<portlock::Holder> users = portlock::processesWithDeviceOpen(tty.value());
        if (!users.empty())
            holder = users.front();
    }
    if (!holder)
        return Done{};
    // Named as the user knows the port: "ttyUSB1", without "/dev/".
    std::string_view name = tty.value();
    if (name.starts_with(kDeviceFolder))
        name.remove_prefix(kDeviceFolder.size());
    return Error{ErrorKind::busy, std::string(name) + ": " + portlock::inUseText(*holder)};
}

}  // namespace serialmode
