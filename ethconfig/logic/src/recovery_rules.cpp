/*
 * Works out what a recovery sends and expects as plain values, without any input or output. The
 * typed MAC text becomes six octets, the last two of which go into the broadcast datagram. The
 * same settings can fill either that datagram or the setup-menu script, and matchReply then
 * compares a received reply with the text that a script step awaits.
 */
#include "ethconfig/recovery_rules.h"

#include <algorithm>
#include <bit>

namespace ethconfig {

namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '-';
}

// Gives -1 for any other character, so the caller must test the sign before combining digits.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string number(int value)
{
    return std::to_string(value) + "\r";
}

// Widening each octet before the shift matters: a first octet of 128 or more would overflow a
// signed int.
std::uint32_t asNumber(const Ipv4& octets)
{
    return (std::uint32_t{octets[0]} << 24) | (std::uint32_t{octets[1]} << 16) | (std::uint32_t{octets[2]} << 8) |
           octets[3];
}

} // namespace

MacTextCheck checkMacText(std::string_view text)
{
    MacTextCheck check;
    std::size_t groups = 0;
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && isSeparator(text[at]))
            ++at;
        if (at == text.size())
            break;
        std::size_t end = at;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        // Separators were skipped above, so a group holds at least one character.
        const std::string_view group = text.substr(at, end - at);
        at = end;
        // Tested before the group is stored, which keeps the write to mac within its six octets.
        if (groups == check.mac.size()) {
            check.state = MacTextState::Invalid;
            return check;
        }
        // Must come before the digits are read, because group[1] does not exist in a group of one.
        if (group.size() == 1) {
            check.state = MacTextState::Incomplete;
            return check;
        }
        const int high = hexValue(group[0]), low = hexValue(group[1]);
        if (group.size() > 2 || high < 0 || low < 0) {
            check.state = MacTextState::Invalid;
            return check;
        }
        // "2C" gives 2 * 16 + 12 = 44.
        check.mac[groups++] = static_cast<std::uint8_t>(high * 16 + low);
    }
    // Empty text and text of separators alone arrive here with no groups and count as incomplete.
    check.state = groups == check.mac.size() ? MacTextState::Valid : MacTextState::Incomplete;
    return check;
}

Ipv4 recoveryAddress(const Ipv4& interfaceAddress)
{
    Ipv4 address = interfaceAddress;
    address[3] = address[3] == 254 ? 253 : static_cast<std::uint8_t>(address[3] + 1);
    return address;
}

int hostBitCount(const Ipv4& mask)
{
    return std::countr_zero(asNumber(mask));
}

std::array<std::uint8_t, kRecoveryBroadcastSize> recoveryBroadcast(const Mac& mac, const RecoverySettings& settings)
{
    // The bytes not listed start as zero, so with DHCP bytes 10 to 21 stay zero; otherwise three
    // addresses of four bytes fill them exactly.
    std::array<std::uint8_t, kRecoveryBroadcastSize> datagram{0x00, 0x00, 0x00, 0x14, 0x80, 0x01, 0x00, 0x0E,
                                                               mac[4], mac[5]};
    if (!settings.dhcp) {
        std::copy(settings.address.begin(), settings.address.end(), datagram.begin() + 10);
        std::copy(settings.netmask.begin(), settings.netmask.end(), datagram.begin() + 14);
        std::copy(settings.gateway.begin(), settings.gateway.end(), datagram.begin() + 18);
    }
    return datagram;
}

std::vector<SetupStep> setupDialogue(const RecoverySettings& settings)
{
    const bool dhcp = settings.dhcp;
    auto octet = [&](const Ipv4& address, int index) {
        return dhcp ? number(0) : number(address[static_cast<std::size_t>(index)]);
    };
    // The order is part of the script: a ")" prompt names no field, so only its position tells
    // which octet it asks for. With DHCP there are 12 steps; a static address makes 15, with four
    // more for the gateway and one fewer for the device name.
    std::vector<SetupStep> steps;
    // The module's setup mode wants Enter followed by a zero byte, as a terminal sends it.
    steps.push_back({"Press Enter for Setup Mode", std::string("\r\0", 2), true});
    steps.push_back({"Your choice ?", number(0)});
    steps.push_back({"IP Address :", octet(settings.address, 0)});
    for (int index = 1; index < 4; ++index)
        steps.push_back({")", octet(settings.address, index)});
    steps.push_back({"Set Gateway IP Address", dhcp ? "n" : "y"});
    if (!dhcp) {
        steps.push_back({"Gateway IP Address", number(settings.gateway[0])});
        for (int index = 1; index < 4; ++index)
            steps.push_back({")", number(settings.gateway[static_cast<std::size_t>(index)])});
    }
    steps.push_back({"Number of Bits for Host Part", dhcp ? number(0) : number(hostBitCount(settings.netmask))});
    steps.push_back({"telnet", "n"});
    if (dhcp)
        steps.push_back({"Change DHCP device name", "n"});
    steps.push_back({"Your choice ?", number(9)});
    steps.push_back({"Parameters stored ...", "", false, false});
    return steps;
}

ReplyMatch matchReply(std::string_view received, std::string_view awaited)
{
    std::string text(received);
    std::replace(text.begin(), text.end(), '\0', ' ');
    // The awaited text is looked for first and wins when the reply holds both.
    if (text.find(awaited) != std::string::npos)
        return ReplyMatch::Awaited;
    if (text.find("zantor") != std::string::npos)
        return ReplyMatch::Zantor;
    return ReplyMatch::Missing;
}

} // namespace ethconfig
