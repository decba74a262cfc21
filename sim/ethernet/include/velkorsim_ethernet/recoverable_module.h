// A simulated Ethernet module that has lost its address and can be given one by its MAC: it
// serves the text setup menu on TCP port 9999 and takes the recovery broadcast on UDP port
// 30718 when the broadcast names the last two octets of its MAC. Port 1 has no listener, so a
// connection attempt there is refused, as on the real module.
//
// It listens on every address of the network namespace it is opened in; with a local route
// for every address (see recovery_link.h) it takes connections to whatever address the
// computer sends to its MAC.
//
//   auto module = velkorsim::ethernet::RecoverableModule::open({.mac = mac});
//   ... the computer recovers it ...
//   module.value()->waitForRecovery(std::chrono::seconds(5));
//   module.value()->settings();  // what it was given
#pragma once

#include <velkorsim/result.h>
#include <velkorsim_ethernet/ethernet_modules.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velkorsim::ethernet {

struct RecoveredSettings;

// Faults of the setup menu, switchable while running.
enum class MenuFault {
    None,
    ClosesMidDialogue,     // closes the connection after the menu choice
    AnswersWithoutPrompt,  // answers the menu choice with a line that holds no prompt
    NeverAnswers,          // takes the connection and says nothing
    MakersGreeting,        // greets with the maker's name instead of the setup-mode prompt
};

struct RecoverableModuleOptions {
    Mac mac{};
    std::uint16_t setupPort = 9999;       // 0 picks a free port
    std::uint16_t broadcastPort = 30718;  // 0 picks a free port
    // Called on the module's thread each time it stores settings, as the module restarts
    // with them.
    std::function<void(const RecoveredSettings&)> onRecovered{};
};

enum class RecoveredBy { SetupMenu, Broadcast };

struct RecoveredSettings {
    Ipv4 ip{};
    Ipv4 netmask{};
    Ipv4 gateway{};
    bool dhcp = false;  // an address of 0.0.0.0 asks for DHCP
    RecoveredBy by = RecoveredBy::SetupMenu;
};

class RecoverableModule {
public:
    // The sockets belong to the network namespace of the calling thread.
    static Result<std::unique_ptr<RecoverableModule>> open(const RecoverableModuleOptions& options);

    virtual ~RecoverableModule() = default;

    virtual std::uint16_t setupPort() const = 0;
    virtual std::uint16_t broadcastPort() const = 0;
    virtual void setFault(MenuFault fault) = 0;

    // The settings stored last, or nothing while it has none.
    virtual std::optional<RecoveredSettings> settings() const = 0;
    virtual bool waitForRecovery(std::chrono::milliseconds timeout) const = 0;
    // Recovery broadcasts heard, whichever module they named.
    virtual std::size_t broadcastsHeard() const = 0;
};

} // namespace velkorsim::ethernet
