/*
 * Plays the module's side of the text setup dialogue as a state machine: m_awaiting says which
 * answer is expected next, and take() reads it from the caller's buffer, moves the state on and
 * returns the next text to print. An answer still lacking its carriage return stays in the buffer
 * and yields nothing, so the caller adds more input and calls again. Values gather in m_entered
 * and reach m_stored only when "9" is chosen; "8" closes without touching m_stored.
 */
#include "setup_menu.h"

#include <cstdio>

namespace velkorsim::ethernet {

namespace {

// The dot comes before every octet but the first, so value 0 prints "(000) " at the start of an
// address and ".(000) " after that.
std::string octetPrompt(bool first, std::uint8_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%s(%03d) ", first ? "" : ".", value);
    return text;
}

Ipv4 maskOf(int hostBits)
{
    // Shifting a 32-bit value by 32 is undefined in C++, so that count gives mask 0 separately.
    // Twelve host bits give 0xFFFFF000, which is split into 255.255.240.0.
    const std::uint32_t mask = hostBits >= 32 ? 0 : ~std::uint32_t{0} << hostBits;
    return {static_cast<std::uint8_t>(mask >> 24), static_cast<std::uint8_t>(mask >> 16),
            static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask)};
}

// A line answer ends with a carriage return; zero bytes that terminals add are ignored.
std::optional<std::string> takeLine(std::string& typed)
{
    const auto end = typed.find('\r');
    if (end == std::string::npos)
        return std::nullopt;
    std::string line;
    for (char c : typed.substr(0, end))
        if (c != '\0')
            line += c;
    typed.erase(0, end + 1);
    // For a terminal that sends "\r\0" on Enter, the zero goes with its line. If it arrives in a
    // later read, the loop above or takeKey() drops it.
    if (!typed.empty() && typed.front() == '\0')
        typed.erase(0, 1);
    return line;
}

std::optional<char> takeKey(std::string& typed)
{
    // Leading carriage returns are dropped as well, so Enter alone yields no key and the question
    // stays open.
    while (!typed.empty() && (typed.front() == '\0' || typed.front() == '\r'))
        typed.erase(0, 1);
    if (typed.empty())
        return std::nullopt;
    const char key = typed.front();
    typed.erase(0, 1);
    return key;
}

int numberOf(const std::string& line)
{
    // stoi throws on an empty or non-numeric line, which then counts as 0: Enter alone at an octet
    // gives 0.
    try {
        return std::stoi(line);
    } catch (...) {
        return 0;
    }
}

} // namespace

SetupMenu::SetupMenu(const Mac& mac, MenuFault fault) : m_mac(mac), m_fault(fault) {}

std::string SetupMenu::greeting() const
{
    if (m_fault == MenuFault::MakersGreeting)
        return "zantor serial server\r\nHit a key for the configuration menu ";
    char text[160];
    std::snprintf(text, sizeof text,
                  "*** Velkor Ethernet module ***\r\nMAC address %02X%02X%02X%02X%02X%02X\r\nSoftware version V6.3\r\n\r\n"
                  "Press Enter for Setup Mode ",
                  m_mac[0], m_mac[1], m_mac[2], m_mac[3], m_mac[4], m_mac[5]);
    return text;
}

std::string SetupMenu::menu() const
{
    return "\r\nChange Setup:\r\n  0 Server\r\n  1 Channel 1\r\n  7 Defaults\r\n  8 Exit without save\r\n"
           "  9 Save and exit            Your choice ? ";
}

std::string SetupMenu::afterHostBits() const
{
    return "\r\nChange telnet config password (N) ? ";
}

std::optional<std::string> SetupMenu::take(std::string& typed, bool& closing)
{
    closing = false;
    switch (m_awaiting) {
    case Awaiting::Enter:
        // Any key opens the menu.
        typed.clear();
        m_awaiting = Awaiting::Choice;
        return menu();
    case Awaiting::Choice: {
        const auto line = takeLine(typed);
        if (!line)
            return std::nullopt;
        if (*line == "9") {
            m_stored = m_entered;
            closing = true;
            return "\r\nParameters stored ...\r\n";
        }
        if (*line == "8") {
            closing = true;
            return "\r\nExiting without save !\r\n";
        }
        if (*line != "0")
            return menu();
        if (m_fault == MenuFault::ClosesMidDialogue) {
            closing = true;
            return "";
        }
        // The state stays at Choice, so the next line is read as a menu choice again.
        if (m_fault == MenuFault::AnswersWithoutPrompt)
            return "\r\n?\r\n";
        m_awaiting = Awaiting::Address;
        m_octet = 0;
        return "\r\nIP Address : " + octetPrompt(true, 0);
    }
    case Awaiting::Address:
    case Awaiting::Gateway: {
        const auto line = takeLine(typed);
        if (!line)
            return std::nullopt;
        // Both addresses share this case: the state picks the field and m_octet the byte, 0 to 3.
        // The fourth answer raises m_octet to 4 and moves on; the steps that lead here reset it to
        // 0.
        Ipv4& address = m_awaiting == Awaiting::Address ? m_entered.ip : m_entered.gateway;
        address[static_cast<std::size_t>(m_octet)] = static_cast<std::uint8_t>(numberOf(*line));
        if (++m_octet < 4)
            return octetPrompt(false, 0);
        if (m_awaiting == Awaiting::Gateway) {
            m_awaiting = Awaiting::HostBits;
            return "\r\nNetmask: Number of Bits for Host Part (0=default) (8) ";
        }
        m_awaiting = Awaiting::GatewayQuestion;
        return "\r\nSet Gateway IP Address (N) ? ";
    }
    case Awaiting::GatewayQuestion: {
        const auto key = takeKey(typed);
        if (!key)
            return std::nullopt;
        if (*key == 'y' || *key == 'Y') {
            m_awaiting = Awaiting::Gateway;
            m_octet = 0;
            return "\r\nGateway IP Address : " + octetPrompt(true, 0);
        }
        // Clears a gateway that an earlier pass through the menu may have left in m_entered.
        m_entered.gateway = {};
        m_awaiting = Awaiting::HostBits;
        return "\r\nNetmask: Number of Bits for Host Part (0=default) (8) ";
    }
    case Awaiting::HostBits: {
        const auto line = takeLine(typed);
        if (!line)
            return std::nullopt;
        // A count outside 1-32 leaves the default mask, as 0 does.
        const int bits = numberOf(*line);
        m_entered.dhcp = m_entered.ip == Ipv4{};
        m_entered.netmask = m_entered.dhcp || bits < 1 || bits > 32 ? Ipv4{} : maskOf(bits);
        m_awaiting = Awaiting::Telnet;
        return afterHostBits();
    }
    case Awaiting::Telnet: {
        // The key is consumed but not looked at: "y" and "n" lead to the same next step.
        if (!takeKey(typed))
            return std::nullopt;
        if (m_entered.dhcp) {
            m_awaiting = Awaiting::DhcpName;
            return "\r\nChange DHCP device name (not set) ? (N) ";
        }
        m_awaiting = Awaiting::Choice;
        return menu();
    }
    case Awaiting::DhcpName: {
        if (!takeKey(typed))
            return std::nullopt;
        m_awaiting = Awaiting::Choice;
        return menu();
    }
    }
    return std::nullopt;
}

} // namespace velkorsim::ethernet
