/*
 * Sets up simulated modules in two independent groups, on a port the caller picks.
 * startDemoModules fills one segment on the loopback broadcast address. RecoveryDemo::start builds
 * a link, a segment and a recoverable module for each lost module, and a callback enters the
 * module into its segment once it is recovered, so that a search finds it. demoEthernetService
 * describes where to search; it reads the link names from a RecoveryDemo, which must therefore be
 * started first.
 */
#include "demo_modules.h"

#include "ethconfig/device_text.h"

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
    // The first module that cannot be added ends the start; the segment then goes out of scope
    // with the modules already in it.
    for (const auto& settings : modules)
        if (auto added = segment.value()->addModule(settings); !added)
            return velkorsim::Error{added.error()};
    // Yard Gateway lies in a subnet this machine seldom has; this one is on the loopback
    // network, which every machine reaches, so its wireless link can be configured.
    const EthernetModuleSettings radio = module(3, 0x07, {127, 0, 0, 40}, "Yard Radio", false);
    if (auto added = segment.value()->addModule(radio); !added)
        return velkorsim::Error{added.error()};
    // The link is set by MAC, so the radio has to be in the segment before this call.
    if (auto linked = segment.value()->setWirelessLink(radio.mac, {.topology = 0, .channel = 0, .security = 6,
                                                                   .keyEncoding = 1, .ssid = "Yard North",
                                                                   .key = "demonstration only"});
        !linked)
        return velkorsim::Error{linked.error()};
    return segment;
}

corvex::EthernetService demoEthernetService(std::uint16_t port, const RecoveryDemo* recoverable)
{
    corvex::EthernetService service;
    service.port = port;
    service.loopbackOnly = true;
    // With null, simulatedLinks keeps its default and the service covers the loopback range alone.
    if (recoverable != nullptr)
        service.simulatedLinks = recoverable->links();
    return service;
}

std::vector<std::string> RecoveryDemo::links() const
{
    std::vector<std::string> names;
    // A failed link ends start before the demo is handed out, so every site of a finished demo has
    // one to dereference.
    for (const Site& site : m_sites)
        names.push_back(site.link->pcInterface());
    return names;
}

RecoveryDemo::~RecoveryDemo()
{
    // The modules and their searches stop before their namespaces go.
    for (Site& site : m_sites) {
        // The module goes first because its onRecovered callback holds plain pointers to the
        // segment and the link. After a start that failed halfway some of these are still null,
        // and reset does nothing on them.
        site.module.reset();
        site.segment.reset();
    }
}

velkorsim::Result<std::unique_ptr<RecoveryDemo>> RecoveryDemo::start(std::uint16_t searchPort)
{
    struct Plan {
        velkorsim::ethernet::Mac mac;
        const char* pcAddress;
        bool takesConnections;
        const char* how;
    };
    const Plan plans[] = {
        {kModuleMacs[0], "10.231.77.1/24", true, "answers its setup menu"},
        {kModuleMacs[1], "10.231.78.1/24", false, "is reached only by the recovery broadcast"},
    };
    auto demo = std::unique_ptr<RecoveryDemo>(new RecoveryDemo);
    for (const Plan& plan : plans) {
        Site& site = demo->m_sites.emplace_back();
        const velkorsim::ethernet::Mac mac = plan.mac;
        auto link = velkorsim::ethernet::RecoveryLink::make(
            {.moduleMac = mac, .pcAddress = plan.pcAddress, .pcInOwnNamespace = false,
             .moduleTakesConnections = plan.takesConnections});
        if (!link)
            return velkorsim::Error{link.error()};
        site.link = std::move(link.value());
        // The callback returns nothing, so its errors leave through this string; `entered` is
        // checked separately, before it.
        std::string problem;
        // The recovery callback outlives this loop pass, and the next emplace_back may move the
        // Site. It therefore captures the addresses of the heap objects, which stay put, and a
        // copy of the MAC, never a reference to `site`.
        auto* where = site.link.get();
        auto entered = site.link->inModuleNamespace([&] {
            auto segment = velkorsim::ethernet::EthernetModules::open("0.0.0.0", searchPort);
            if (!segment) {
                problem = segment.error();
                return;
            }
            site.segment = std::move(segment.value());
            auto* answering = site.segment.get();
            auto opened = velkorsim::ethernet::RecoverableModule::open(
                {.mac = mac, .onRecovered = [where, answering, mac](const velkorsim::ethernet::RecoveredSettings& taken) {
                     // A module restarts with what it was given and answers the search from there.
                     where->setModuleAddress(taken.ip, taken.netmask);
                     // The helper's MAC, netmask and gateway are placeholders here; the lines
                     // below overwrite them with the module's own MAC and the values taken in the
                     // recovery.
                     EthernetModuleSettings settings = module(1, mac[5], taken.ip, "Recovered", taken.dhcp);
                     settings.mac = mac;
                     settings.netmask = taken.netmask;
                     settings.gateway = taken.gateway;
                     // When adding is refused, the settings go in through replaceModule instead.
                     if (!answering->addModule(settings))
                         answering->replaceModule(settings);
                 }});
            if (!opened) {
                problem = opened.error();
                return;
            }
            site.module = std::move(opened.value());
        });
        if (!entered)
            return velkorsim::Error{entered.error()};
        if (!problem.empty())
            return velkorsim::Error{problem};
        const std::uint8_t octets[6] = {mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]};
        demo->m_summary += "  MAC " + macText(octets) + " on " + site.link->pcInterface() + " (" +
                           std::string(plan.pcAddress).substr(0, std::string(plan.pcAddress).find('/')) + "): " +
                           plan.how + "\n";
    }
    return demo;
}

} // namespace ethconfig
