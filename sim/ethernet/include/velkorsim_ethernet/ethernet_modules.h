// Simulated Ethernet modules on one network segment: they answer the discovery and settings
// datagrams of docs/protocol.md ("Ethernet modules"), take new settings, and report them to
// the next search. One thread serves the segment from open() until destruction; every call is
// thread-safe.
//
//   auto segment = velkorsim::ethernet::EthernetModules::open("127.255.255.255", 0);
//   segment.value()->addModule({.type = 1, .mac = {0x02, 0x56, 0x48, 0, 0, 1},
//                               .ip = {192, 168, 1, 20}, .netmask = {255, 255, 255, 0},
//                               .gateway = {192, 168, 1, 1}, .name = "Boiler Room"});
//   // a search broadcast to 127.255.255.255, port segment.value()->port(), finds it
//
// The segment listens on one address: "0.0.0.0" hears every interface (a test's network
// namespace), "127.255.255.255" only broadcasts on the loopback interface, which keeps the
// simulated modules off the real network. Several segments may share an address and port;
// each hears every broadcast. Modules answer by limited broadcast out of the interface the
// request came by, to the port it came from, as a module of a foreign subnet must.
#pragma once

#include <velkorsim/result.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velkorsim::ethernet {

using Mac = std::array<std::uint8_t, 6>;
using Ipv4 = std::array<std::uint8_t, 4>;

// The wireless link of a "Velkor Wireless" module (type 3). The key is the module's own
// secret: it is taken, never sent back.
struct WirelessLinkSettings {
    int topology = 0;     // 0 infrastructure, 1 ad hoc
    int channel = 0;      // 1-14, 0 none set
    int security = 0;     // 0-6
    int keyEncoding = 0;  // 0 hexadecimal, 1 passphrase
    std::string ssid;     // at most 32 bytes
    std::string key;
};

// How a wireless module misbehaves towards wireless requests, while it still answers searches.
enum class WirelessFault { None, NoAnswer, Refuses };

struct EthernetModuleSettings {
    int type = 1;       // 1-255 on the wire
    Mac mac{};
    Ipv4 ip{};
    Ipv4 netmask{};
    Ipv4 gateway{};
    std::string name;   // at most 19 characters
    bool dhcp = false;
};

// A settings datagram that a module of the segment heard, as it came.
struct HeardSettings {
    Mac mac{};
    int code = 0;
    Ipv4 ip{};
    Ipv4 netmask{};
    Ipv4 gateway{};
    std::string name;
    bool taken = false;  // false: the module refused it (unknown code, name not terminated)
};

class EthernetModules {
public:
    // Port 0 picks a free port.
    static Result<std::unique_ptr<EthernetModules>> open(const std::string& address, std::uint16_t port);

    virtual ~EthernetModules() = default;

    virtual std::uint16_t port() const = 0;

    // Refused for a MAC the segment already has, a name longer than 19 characters or a type
    // outside 1-255.
    virtual Status addModule(const EthernetModuleSettings& settings) = 0;
    // Gives the module with this MAC new settings, as one that was recovered; refused as
    // addModule refuses, and for a MAC the segment does not have.
    virtual Status replaceModule(const EthernetModuleSettings& settings) = 0;
    virtual Result<EthernetModuleSettings> module(const Mac& mac) const = 0;

    // A silent module hears nothing and answers nothing, as one switched off.
    virtual Status setSilent(const Mac& mac, bool silent) = 0;

    // The link of a wireless module (type 3); refused for any other module.
    virtual Status setWirelessLink(const Mac& mac, const WirelessLinkSettings& link) = 0;
    virtual Result<WirelessLinkSettings> wirelessLink(const Mac& mac) const = 0;
    virtual Status setWirelessFault(const Mac& mac, WirelessFault fault) = 0;
    // How long a wireless module stays away from searches and requests after it took new
    // wireless settings, as it restarts; 3 seconds unless set.
    virtual void setRestartTime(std::chrono::milliseconds time) = 0;
    // Wireless settings requests heard, taken or refused, each attempt counted.
    virtual std::size_t wirelessSettingsHeard() const = 0;

    virtual std::vector<HeardSettings> heardSettings() const = 0;
    // True once at least `count` settings datagrams were heard; false when `timeout` ran out.
    virtual bool waitForSettings(std::size_t count, std::chrono::milliseconds timeout) const = 0;
    // Discovery requests heard (each counted once, however many modules answered it).
    virtual std::size_t searchesHeard() const = 0;
};

} // namespace velkorsim::ethernet
