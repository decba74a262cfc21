// The simulated modules of "ethconfig --demo", answering on the loopback interface only.
#pragma once

#include <corvex/ethernet.h>
#include <velkorsim_ethernet/ethernet_modules.h>
#include <velkorsim_ethernet/recoverable_module.h>
#include <velkorsim_ethernet/recovery_link.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ethconfig {

// Serves on 127.255.255.255 at `port`: one module of each kind the window tells apart, among
// them one with DHCP, one without a name, two wireless modules of type 3 (one that this machine
// reaches and whose link can be configured, one in a foreign subnet) and a wireless module of
// type 6.
velkorsim::Result<std::unique_ptr<velkorsim::ethernet::EthernetModules>> startDemoModules(std::uint16_t port);

class RecoveryDemo;

// Where the demonstration's window reaches its modules at `port`: the loopback range, and the
// links to the modules to recover when `recoverable` runs. Nothing goes onto this computer's
// own networks, so a setting typed into the demonstration, a wireless key among them, stays
// on this machine.
corvex::EthernetService demoEthernetService(std::uint16_t port, const RecoveryDemo* recoverable);

// Two modules that have lost their address, each behind a veth pair of its own whose
// computer end is an interface of this computer: one answers its setup menu, the other only
// the recovery broadcast. Once recovered, each takes its new address and answers the search.
// Needs root; everything is removed when the object is destroyed.
class RecoveryDemo {
public:
    static velkorsim::Result<std::unique_ptr<RecoveryDemo>> start(std::uint16_t searchPort);

    // The lost modules, the first reached through its setup menu, the second only by the
    // broadcast. Their MACs are their own: once recovered they answer the search beside the
    // demo's other modules.
    static constexpr std::array<velkorsim::ethernet::Mac, 2> kModuleMacs = {{
        {0x02, 0x56, 0x48, 0x10, 0x00, 0x11},
        {0x02, 0x56, 0x48, 0x10, 0x00, 0x12},
    }};
    ~RecoveryDemo();

    // What to type in the recovery window, one line for each module.
    const std::string& summary() const { return m_summary; }
    // This computer's ends of the links to the modules, by interface name.
    std::vector<std::string> links() const;

private:
    struct Site {
        std::unique_ptr<velkorsim::ethernet::RecoveryLink> link;
        std::unique_ptr<velkorsim::ethernet::EthernetModules> segment;
        std::unique_ptr<velkorsim::ethernet::RecoverableModule> module;
    };
    std::vector<Site> m_sites;
    std::string m_summary;
};

} // namespace ethconfig
