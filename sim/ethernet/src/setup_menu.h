// The module's side of the text setup menu: what it prints and what it takes, one answer at a
// time. Written from the module's point of view alone, so that the computer's script is
// checked against an independent reading of the menu.
#pragma once

#include <velkorsim_ethernet/recoverable_module.h>

#include <optional>
#include <string>

namespace velkorsim::ethernet {

class SetupMenu {
public:
    SetupMenu(const Mac& mac, MenuFault fault);

    // The text the module prints on connection.
    std::string greeting() const;

    // Takes what the computer typed (already echoed). Gives the text to print next, nothing
    // while an answer is still incomplete; `closing` turns true when the module hangs up.
    std::optional<std::string> take(std::string& typed, bool& closing);

    // The settings once "save and exit" was chosen.
    const std::optional<RecoveredSettings>& stored() const { return m_stored; }

private:
    enum class Awaiting { Enter, Choice, Address, GatewayQuestion, Gateway, HostBits, Telnet, DhcpName };

    std::string menu() const;
    std::string afterHostBits() const;

    Mac m_mac;
    MenuFault m_fault;
    Awaiting m_awaiting = Awaiting::Enter;
    int m_octet = 0;
    RecoveredSettings m_entered;
    std::optional<RecoveredSettings> m_stored;
};

} // namespace velkorsim::ethernet
