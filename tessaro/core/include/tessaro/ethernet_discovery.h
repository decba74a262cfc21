// Finding the Ethernet modules that answer on the local networks, for the Host tab's
// "Ethernet" entry.
#pragma once

#include <tessaro/connection_strings.h>

#include <corvex/ethernet.h>

#include <vector>

namespace tessaro {

// The addresses of the modules found where `service` says, in the order they answered; empty
// when none answered or the search failed.
std::vector<Ipv4Address> findEthernetModules(const corvex::EthernetService& service = {});

} // namespace tessaro
