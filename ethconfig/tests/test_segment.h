// Simulated Ethernet modules on the loopback interface at a port of their own, and the
// library set to reach exactly them with a short answer window.
#pragma once

#include <corvex/ethernet.h>
#include <velkorsim_ethernet/ethernet_modules.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ethconfig::testing {

using velkorsim::ethernet::EthernetModuleSettings;
using velkorsim::ethernet::Mac;

// A module of `type` whose MAC ends in `serial`, at 192.168.1.`serial`/24.
EthernetModuleSettings moduleSettings(std::uint8_t serial, int type = 1, std::string name = "Module",
                                      bool dhcp = false);

class TestSegment {
public:
    TestSegment();

    velkorsim::ethernet::EthernetModules& modules() { return *m_modules; }
    void add(const EthernetModuleSettings& settings);
    // A "Velkor Wireless" module (type 3) whose MAC ends in `serial`, on the loopback network at
    // 127.0.0.`serial`/8, so that this machine reaches it, with `link`.
    void addWireless(std::uint8_t serial, const velkorsim::ethernet::WirelessLinkSettings& link = {});

    // Enough for loopback answers, short enough to keep the tests quick; nothing leaves the machine.
    corvex::EthernetService service() const { return {m_modules->port(), std::chrono::milliseconds(300), true}; }

private:
    std::unique_ptr<velkorsim::ethernet::EthernetModules> m_modules;
};

} // namespace ethconfig::testing
