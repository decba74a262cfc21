// How Tessaro hands a module to the firmware updater: which of the two it starts, and the
// argument list that names the module's link, its slave ID and the firmware file.
//
//   tessaro::UpdaterTarget target{.linkKind = 1, .linkAddress = "192.168.1.20", .slaveId = 1, .model = 110};
//   auto arguments = tessaro::updaterArguments(target, "/home/me/110.hex");
//   // riftup, {"/i=192.168.1.20", "/a=1", "/home/me/110.hex"}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

inline constexpr std::string_view kInvalidUpdaterSettings = "Invalid settings. Could not update firmware.";

// The link the window had open to the module, as the main window keeps it.
struct UpdaterTarget {
    int linkKind = 0;         // 0 serial (or none), 1 TCP
    std::string linkAddress;  // serial: the connection string; TCP: the address, maybe with ":port"
    int slaveId = -1;
    uint32_t baudRate = 0;
    int model = 0;
};

// Models from 200 up take the earlier edition of the updater.
bool takesEarlierUpdater(int model);

// "velriftup" or "riftup", as the program lies beside Tessaro.
std::string updaterProgramName(int model);

// The updater's arguments, each one whole: the firmware path reaches the updater as it is,
// blanks, quotes and all. Nothing for a link the updaters cannot reach (a USB device, no
// link), a slave ID outside 1-247 or an empty path.
std::optional<std::vector<std::string>> updaterArguments(const UpdaterTarget& target, const std::string& firmwarePath);

// What an updater's exit status says of the module's firmware.
enum class UpdaterOutcome {
    Sent,
    NothingSent,        // it stopped before touching the module: command line, file or address
    NotSentCompletely,  // the transfer began and failed, or the module refused frames
};
UpdaterOutcome updaterOutcome(int exitStatus);

} // namespace tessaro
