/*
 * Compares the user's fields with a module's record and turns the differences into bits, which
 * settingCodeFor passes on unchanged as the code to send. The name test and the address packing
 * are separate helpers. No function here keeps state.
 */
#include "ethconfig/change_set.h"

#include <algorithm>
#include <cstring>

namespace ethconfig {

namespace {

bool sameAddress(const Ipv4& field, const std::uint8_t (&record)[4])
{
    return std::equal(field.begin(), field.end(), std::begin(record));
}

} // namespace

// A switch from DHCP to a static address together with a new name gives 1 | 4 = 5.
unsigned changeSetFor(const NetworkFields& fields, const ceth_device& record)
{
    unsigned changes = 0;
    const bool recordDhcp = record.dhcp != 0;
    if (!fields.dhcp && recordDhcp)
        changes |= kAddressChanged;
    else if (fields.dhcp && !recordDhcp)
        changes |= kDhcpSwitchedOn;
    else if (!sameAddress(fields.address, record.ip) || !sameAddress(fields.netmask, record.netmask) ||
             !sameAddress(fields.gateway, record.gateway))
        changes |= kAddressChanged;
    if (fields.name != record.name)
        changes |= kNameChanged;
    return changes;
}

SettingCode settingCodeFor(unsigned changeSet)
{
    return {static_cast<int>(changeSet), (changeSet & kAddressChanged) != 0, (changeSet & kNameChanged) != 0};
}

std::optional<std::string> deviceNameProblem(const std::string& name)
{
    // Bytes from 0x80 up fail whether char is signed or not: as negative values they miss the
    // lower bound, otherwise the upper. An empty name passes.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (!plain)
        return "The device name may hold only letters, digits, blanks and ASCII punctuation - "
               "***Request not sent***";
    if (name.size() > static_cast<std::size_t>(CETH_NAME_LENGTH))
        return "The device name \"" + name + "\" is longer than 19 characters - ***Request not sent***";
    return std::nullopt;
}

std::uint32_t addressArgument(const Ipv4& octets)
{
    std::uint32_t value = 0;
    std::memcpy(&value, octets.data(), sizeof value);
    return value;
}

} // namespace ethconfig
