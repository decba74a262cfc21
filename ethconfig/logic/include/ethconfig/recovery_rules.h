// The rules of module recovery that need no widget and no network: the MAC text test, the
// recovery address, the setup-menu script and the recovery broadcast.
#pragma once

#include "ethconfig/change_set.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ethconfig {

using Mac = std::array<std::uint8_t, 6>;

// Grey while the user may still be typing, red once no more typing can make it right.
enum class MacTextState { Incomplete, Valid, Invalid };

struct MacTextCheck {
    MacTextState state = MacTextState::Incomplete;
    Mac mac{};  // the octets, when the state is Valid
};

// Groups are split at any run of blanks, tabs and "-"; exactly six groups of two hexadecimal
// digits are valid. A seventh group, a longer group or a non-hex digit is invalid at once.
MacTextCheck checkMacText(std::string_view text);

// The spare address of the interface's subnet that the module is reached at: the last octet
// plus one, stepping back from the broadcast end (254 gives 253, 255 wraps to 0).
Ipv4 recoveryAddress(const Ipv4& interfaceAddress);

// Zero bits at the low end of the mask, first octet highest: 255.255.255.0 gives 8.
int hostBitCount(const Ipv4& mask);

struct RecoverySettings {
    bool dhcp = true;
    Ipv4 address{};
    Ipv4 netmask{};
    Ipv4 gateway{};
};

inline constexpr std::size_t kRecoveryBroadcastSize = 22;
inline constexpr std::uint16_t kRecoveryBroadcastPort = 30718;
inline constexpr std::uint16_t kSetupMenuPort = 9999;

// Names the module by the last two octets of its MAC; with DHCP the addresses are all zero.
std::array<std::uint8_t, kRecoveryBroadcastSize> recoveryBroadcast(const Mac& mac, const RecoverySettings& settings);

// One exchange of the setup menu: wait for the module to show `awaited`, then type `reply`.
struct SetupStep {
    std::string awaited;
    std::string reply;            // may be empty: the last step only waits
    bool acceptsZantor = false;   // the first prompt of some modules names the maker instead
    bool mustSucceed = true;      // the closing "stored" notice is not required
};

// The whole dialogue that gives a module `settings` through its setup menu.
std::vector<SetupStep> setupDialogue(const RecoverySettings& settings);

enum class ReplyMatch { Awaited, Zantor, Missing };

// What one receive from the module holds; zero bytes count as blanks.
ReplyMatch matchReply(std::string_view received, std::string_view awaited);

} // namespace ethconfig
