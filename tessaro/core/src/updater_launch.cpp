#include <tessaro/updater_launch.h>

#include <tessaro/connection_strings.h>
#include <tessaro/serial_ports.h>

namespace tessaro {

namespace {

constexpr int kTcpLink = 1;
constexpr int kFirstModelOfEarlierUpdater = 200;
constexpr int kLowestSlaveId = 1;
constexpr int kHighestSlaveId = 247;

} // namespace

bool takesEarlierUpdater(int model) { return model >= kFirstModelOfEarlierUpdater; }

std::string updaterProgramName(int model) { return takesEarlierUpdater(model) ? "velriftup" : "riftup"; }

std::optional<std::vector<std::string>> updaterArguments(const UpdaterTarget& target, const std::string& firmwarePath)
{
    if (firmwarePath.empty() || target.slaveId < kLowestSlaveId || target.slaveId > kHighestSlaveId)
        return std::nullopt;
    const std::string slave = "/a=" + std::to_string(target.slaveId);
    if (target.linkKind == kTcpLink) {
        // The updaters reach a module on its own ports (502 or 4030), whatever port the
        // window's link used.
        const std::string address = target.linkAddress.substr(0, target.linkAddress.find(':'));
        if (address.empty())
            return std::nullopt;
        return std::vector<std::string>{"/i=" + address, slave, firmwarePath};
    }
    const std::string serialPrefix = serialConnection("");
    if (!target.linkAddress.starts_with(serialPrefix) || target.linkAddress.size() == serialPrefix.size())
        return std::nullopt;
    // The device path rather than a port number: the updaters take one, and a line that is
    // not a ttyS (a USB adapter, a simulated line) has no number.
    const std::string device = serialDevicePath(std::string_view(target.linkAddress).substr(serialPrefix.size()));
    return std::vector<std::string>{"/c=" + device, "/b=" + std::to_string(target.baudRate), slave, firmwarePath};
}

} // namespace tessaro
