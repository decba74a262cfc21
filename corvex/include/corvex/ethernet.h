// The Ethernet group: discovery of the maker's Ethernet modules on the local network and
// new network settings for one of them, named by its MAC address.
//
//   CCEthernet ethernet;
//   ceth_device* chain = ethernet.Alloc(20);
//   int found = ethernet.find_devices(CETH_FIND_ALL, 20, chain);   // about one second
//   if (found > 0)
//       ethernet.set_information(chain, CETH_SET_NAME, "Boiler Room");
//   ethernet.Free(chain);
//
// Both operations send a limited broadcast (255.255.255.255) out of every IPv4 interface that
// is up and can broadcast, and to the loopback range's broadcast address when loopback is up
// (where simulated modules answer). Modules answer by broadcast and are named by MAC, so a
// module in a foreign subnet is still found and set.
// The datagrams are described in protocol.md (docs/ of the source, /usr/share/doc/libcorvex-dev/
// where the library is installed).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum ceth_device_type {
    CETH_FIND_ALL = 1,
};

// Setting codes of set_information; 5 and 6 combine the name with one of the others.
enum ceth_set_types {
    CETH_SET_ADDRESS = 1,  // then address, mask and gateway
    CETH_SET_DHCP = 2,     // nothing more
    CETH_SET_NAME = 4,     // then the name
};

// Failure results. find_devices reports any failure below -10000 so that a caller can tell
// it from an empty search; set_information uses the same values.
enum ceth_error {
    CETH_ERROR_ARGUMENT = -10001,  // an argument is out of range; nothing was sent
    CETH_ERROR_NETWORK = -10002,   // no socket, or no interface could be sent on
    CETH_ERROR_NO_ANSWER = -10003, // set_information: the module did not confirm in time
    CETH_ERROR_REFUSED = -10004,   // set_information: the module refused the settings
};

// Text of a result: a failure's description, "success" for results of 0 and above.
const char* ceth_strerror(int result);

// Longest module name, without its terminating zero.
inline constexpr int CETH_NAME_LENGTH = 19;

// The UDP port of the modules' discovery and settings service.
inline constexpr std::uint16_t CETH_SERVICE_PORT = 30470;

// One module as it answered. Addresses are four octets, first octet first.
struct ceth_device {
    std::int32_t type;  // 1-7 for the known kinds; other values are passed on as they came
    std::uint8_t mac[6];
    std::uint8_t spare[2];
    std::uint8_t ip[4];
    std::uint8_t netmask[4];
    std::uint8_t gateway[4];
    char name[CETH_NAME_LENGTH + 1];  // always zero-terminated
    std::uint8_t dhcp;                // nonzero: the module takes its address from DHCP
    std::uint8_t spare2[3];
    ceth_device* next;
};

namespace corvex {

// Where the modules' service is reached and how long a search listens. Programs use the
// defaults; tests and simulators choose their own port so that they do not hear each other.
struct EthernetService {
    std::uint16_t port = CETH_SERVICE_PORT;
    std::chrono::milliseconds answerWindow{1000};
    // Only the loopback range, where simulated modules listen: a test rig then sends nothing
    // onto the networks this machine is attached to.
    bool loopbackOnly = false;
    // With loopbackOnly: interfaces, by name, whose far end is simulated too (links a
    // demonstration made to modules of its own); requests go out of these as well.
    std::vector<std::string> simulatedLinks{};
};

} // namespace corvex

class CCEthernet {
public:
    explicit CCEthernet(corvex::EthernetService service = {});
    ~CCEthernet();  // gives back every chain not yet freed
    CCEthernet(const CCEthernet&) = delete;
    CCEthernet& operator=(const CCEthernet&) = delete;

    // A chain of `count` zeroed records linked by `next`, valid until Free; null for a
    // count below 1.
    ceth_device* Alloc(int count);

    // Gives back a chain that Alloc returned; any other pointer is left alone.
    void Free(ceth_device* head);

    // Broadcasts a search and fills records from `head` in the order the modules answer,
    // one record per MAC, at most `maxDevices` and no more than the chain holds. Returns the
    // number filled, or a ceth_error. Returns early once `maxDevices` modules answered.
    int find_devices(int type, int maxDevices, ceth_device* head);

    // Sends new settings to the module that `device` names by its MAC and waits for its
    // confirmation (at most about one second). Each address is 32 bits whose four bytes,
    // in memory order, are the octets first to last. The code must match the overload:
    // CETH_SET_DHCP alone; CETH_SET_NAME or CETH_SET_DHCP | CETH_SET_NAME with a name;
    // CETH_SET_ADDRESS with the three addresses; CETH_SET_ADDRESS | CETH_SET_NAME with the
    // addresses and a name. A name holds at most CETH_NAME_LENGTH characters.
    // Returns 0 once the module confirmed, or a ceth_error.
    int set_information(ceth_device* device, int code);
    int set_information(ceth_device* device, int code, const char* name);
    int set_information(ceth_device* device, int code, std::uint32_t address, std::uint32_t netmask,
                        std::uint32_t gateway);
    int set_information(ceth_device* device, int code, std::uint32_t address, std::uint32_t netmask,
                        std::uint32_t gateway, const char* name);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

static_assert(offsetof(ceth_device, name) == 24 && offsetof(ceth_device, next) == 48);
