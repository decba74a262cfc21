#include <tessaro/updater_launch.h>

#include <tessaro/connection_strings.h>

#include <corvex/serial_device_path.h>

#include <updater_run.h>

#include <algorithm>

namespace tessaro {

namespace {

constexpr int kTcpLink = 1;
constexpr int kFirstModelOfEarlierUpdater = 200;
constexpr int kLowestSlaveId = 1;
constexpr int kHighestSlaveId = 247;

// "COMn" (either case) as the port number the updaters know it by; any other port as its
// device path, which they take as well: a USB adapter or a simulated line has no number.
std::string updaterPort(const std::string& port)
{
    const bool comName = port.size() > 3 && (port[0] == 'C' || port[0] == 'c') && (port[1] == 'O' || port[1] == 'o')
        && (port[2] == 'M' || port[2] == 'm')
        && std::all_of(port.begin() + 3, port.end(), [](char c) { return c >= '0' && c <= '9'; });
    return comName ? port.substr(3) : corvex::serialDevicePath(port).value_or(port);
}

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
    const std::string port = target.linkAddress.substr(serialPrefix.size());
    return std::vector<std::string>{"/c=" + updaterPort(port), "/b=" + std::to_string(target.baudRate), slave,
                                    firmwarePath};
}

UpdaterOutcome updaterOutcome(int exitStatus)
{
    namespace updater = varnholt::updater;
    switch (exitStatus) {
    case updater::kExitCompleted:
        return UpdaterOutcome::Sent;
    case updater::kExitNothingSent:
        return UpdaterOutcome::NothingSent;
    default:
        return UpdaterOutcome::NotSentCompletely;
    }
}

} // namespace tessaro
