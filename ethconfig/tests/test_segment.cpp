/*
 * Supplies the tests with simulated modules. moduleSettings() turns a serial number into a full
 * set of settings, the constructor opens the simulator or throws, and add() and addWireless()
 * register modules with it, recording a test failure if the simulator refuses them.
 */
#include "test_segment.h"

namespace ethconfig::testing {

EthernetModuleSettings moduleSettings(std::uint8_t serial, int type, std::string name, bool dhcp)
{
    EthernetModuleSettings settings;
    settings.type = type;
    settings.mac = {0x02, 0x56, 0x48, 0x20, 0x00, serial};
    settings.ip = {192, 168, 1, serial};
    settings.netmask = {255, 255, 255, 0};
    settings.gateway = {192, 168, 1, 1};
    settings.name = std::move(name);
    settings.dhcp = dhcp;
    return settings;
}

TestSegment::TestSegment()
{
    // Port 0 leaves the choice of a port to the opening; service() passes on the one in use.
    auto opened = velkorsim::ethernet::EthernetModules::open("127.255.255.255", 0);
    if (!opened)
        throw std::runtime_error(opened.error());
    m_modules = std::move(opened.value());
}

void TestSegment::add(const EthernetModuleSettings& settings)
{
    const auto added = m_modules->addModule(settings);
    ASSERT_TRUE(added.ok()) << added.error();
}

void TestSegment::addWireless(std::uint8_t serial, const velkorsim::ethernet::WirelessLinkSettings& link)
{
    EthernetModuleSettings settings = moduleSettings(serial, 3, "Wireless");
    settings.ip = {127, 0, 0, serial};
    settings.netmask = {255, 0, 0, 0};
    settings.gateway = {127, 0, 0, 1};
    add(settings);
    const auto linked = m_modules->setWirelessLink(settings.mac, link);
    ASSERT_TRUE(linked.ok()) << linked.error();
}

} // namespace ethconfig::testing
