// The simulated modules of "ethconfig --demo", answering on the loopback interface only.
#pragma once

#include <velkorsim_ethernet/ethernet_modules.h>

#include <cstdint>
#include <memory>

namespace ethconfig {

// Serves on 127.255.255.255 at `port`: one module of each kind the window tells apart, among
// them one with DHCP, one without a name, two wireless modules of type 3 (one that this machine
// reaches and whose link can be configured, one in a foreign subnet) and a wireless module of
// type 6.
velkorsim::Result<std::unique_ptr<velkorsim::ethernet::EthernetModules>> startDemoModules(std::uint16_t port);

} // namespace ethconfig
