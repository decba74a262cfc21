// The computer's interfaces a module can be recovered through, and whether this process may
// do it.
#pragma once

#include "ethconfig/recovery_rules.h"

#include <optional>
#include <string>
#include <vector>

namespace ethconfig {

struct LocalInterface {
    Ipv4 address{};
    std::string name;
    int index = 0;
};

// IPv4 addresses of the interfaces that are up, can broadcast, are not loopback and have a
// nonzero address, in the system's order.
std::vector<LocalInterface> recoveryInterfaces();

// "192.168.1.10"
std::string dottedText(const Ipv4& address);

// Changing the neighbour table needs CAP_NET_ADMIN and sending from port 1 needs
// CAP_NET_BIND_SERVICE. Says which are missing and how to grant them, or nothing.
std::optional<std::string> missingRecoveryPermissions();

} // namespace ethconfig
