// Gives a module new network settings by its MAC address alone: through its setup menu on
// TCP port 9999 when it can be reached at a spare address of the interface's subnet, else by
// the recovery broadcast. The interface's neighbour table holds the same entries afterwards
// as before, whichever way it ends.
//
//   ethconfig::RecoveryRequest request{mac, interfaces.front(), settings};
//   const auto outcome = ethconfig::recoverModule(request, {}, [](const std::string& step) { ... }, cancelled);
//   for (const auto& message : outcome.messages) show(message);
#pragma once

#include "ethconfig/recovery_interfaces.h"
#include "ethconfig/recovery_rules.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ethconfig {

struct RecoveryRequest {
    Mac mac{};
    LocalInterface via;
    RecoverySettings settings;
};

// Chosen for a person waiting in front of the window, not for the kernel's patience.
struct RecoveryTimeouts {
    std::chrono::milliseconds probe{3000};
    std::chrono::milliseconds reply{5000};
    std::chrono::milliseconds broadcastPause{1000};
};

struct RecoveryOutcome {
    bool accepted = false;
    // The module took its settings through its setup menu: it said so, where the broadcast
    // is never answered.
    bool throughSetupMenu = false;
    // What the user is told, in order.
    std::vector<std::string> messages;
    // Told even after a cancel: the computer's own table is not as the user left it.
    std::optional<std::string> tableNotRestored;
};

// `progress` names each step as it starts; it is called on the caller's thread. `cancelled`
// is checked between steps: the procedure then stops and puts the table back.
RecoveryOutcome recoverModule(const RecoveryRequest& request, const RecoveryTimeouts& timeouts,
                              const std::function<void(const std::string&)>& progress,
                              const std::atomic<bool>& cancelled);

// The texts the user reads, one place for each.
namespace recovery_text {
inline constexpr const char* kArpFailed = "Error creating ARP Entry - Can Not Restore";
inline constexpr const char* kNoSocket = "Unable to open an outbound socket - Can Not Restore";
inline constexpr const char* kConnectFailed =
    "Error connecting to module - Could Not Restore\nPlease Check the MAC Address and Try Again";
inline constexpr const char* kNoResponse = "Error Waiting for Module Response - Can Not Restore";
inline constexpr const char* kConnectionReset = "Connection Reset - Can Not Restore";
inline constexpr const char* kNoBroadcast = "Unable to establish broadcast settings - Can Not Restore";
inline constexpr const char* kNoBind = "Unable to bind port for recovery - Can Not Restore";
inline constexpr const char* kShortBroadcast = "Unable to broadcast new settings - Can Not Restore";
inline constexpr const char* kBroadcastSent =
    "If you were attempting to restore an Zantor device, it should be rebooting now. If you were recovering "
    "a different device or the recovery fails, please check the MAC address and try again.";
} // namespace recovery_text

} // namespace ethconfig
