#include "demo_modules.h"

namespace ethconfig {

namespace {

using velkorsim::ethernet::EthernetModuleSettings;

// Locally administered MACs (02-...), which no real module carries.
EthernetModuleSettings module(int type, std::uint8_t serial, velkorsim::ethernet::Ipv4 ip, std::string name,
                              bool dhcp)
{
    EthernetModuleSettings settings;
    settings.type = type;
    settings.mac = {0x02, 0x56, 0x48, 0x10, 0x00, serial};
    settings.ip = ip;
    settings.netmask = {255, 255, 255, 0};
    settings.gateway = {ip[0], ip[1], ip[2], 1};
    settings.name = std::move(name);
    settings.dhcp = dhcp;
    return settings;
}

} // namespace

velkorsim::Result<std::unique_ptr<velkorsim::ethernet::EthernetModules>> startDemoModules(std::uint16_t port)
{
    auto segment = velkorsim::ethernet::EthernetModules::open("127.255.255.255", port);
    if (!segment)
        return segment;
    const EthernetModuleSettings modules[] = {
        module(1, 0x01, {192, 168, 1, 20}, "Boiler Room", false),
        module(4, 0x02, {192, 168, 1, 57}, "Press Line 2", true),
        module(2, 0x03, {192, 168, 1, 21}, "", false),
        module(3, 0x04, {192, 168, 1, 30}, "Yard Gateway", false),
        module(6, 0x05, {10, 0, 0, 44}, "Tank Farm", false),
        module(5, 0x06, {192, 168, 1, 22}, "Pump House", false),
    };
    for (const auto& settings : modules)
        if (auto added = segment.value()->addModule(settings); !added)
            return velkorsim::Error{added.error()};
    // Yard Gateway lies in a subnet this machine seldom has; this one is on the loopback
    // network, which every machine reaches, so its wireless link can be configured.
    const EthernetModuleSettings radio = module(3, 0x07, {127, 0, 0, 40}, "Yard Radio", false);
    if (auto added = segment.value()->addModule(radio); !added)
        return velkorsim::Error{added.error()};
    if (auto linked = segment.value()->setWirelessLink(radio.mac, {.topology = 0, .channel = 0, .security = 6,
                                                                   .keyEncoding = 1, .ssid = "Yard North",
                                                                   .key = "demonstration only"});
        !linked)
        return velkorsim::Error{linked.error()};
    return segment;
}

} // namespace ethconfig
