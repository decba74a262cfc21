// The simulated module's setup menu against a terminal written here byte by byte, on the
// loopback interface at ports of its own, so that the module side is checked without the
// computer's script.
#include <velkorsim_ethernet/recoverable_module.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

using namespace velkorsim::ethernet;

namespace {

constexpr Mac kMac = {0x02, 0x56, 0x48, 0x30, 0x00, 0x09};

class Terminal {
public:
    explicit Terminal(std::uint16_t port) : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const timeval limit{2, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        m_connected = ::connect(m_socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~Terminal() { ::close(m_socket); }
    bool connected() const { return m_connected; }

    // Reads until `text` has come; everything read, or what came before the module went quiet.
    std::string until(const std::string& text)
    {
        std::string seen;
        char received[512];
        while (seen.find(text) == std::string::npos) {
            const ssize_t size = ::recv(m_socket, received, sizeof received, 0);
            if (size <= 0)
                break;
            seen.append(received, static_cast<std::size_t>(size));
        }
        return seen;
    }
    void type(const std::string& bytes) { ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // True when the module closed its end too: all it said has been read.
    bool hangUp()
    {
        ::shutdown(m_socket, SHUT_WR);
        char rest;
        return ::recv(m_socket, &rest, 1, 0) == 0;
    }

private:
    int m_socket;
    bool m_connected = false;
};

TEST(RecoverableModule, SetupMenuEchoesPromptsAndStoresWhatWasTyped)
{
    auto opened = RecoverableModule::open({.mac = kMac, .setupPort = 0, .broadcastPort = 0});
    ASSERT_TRUE(opened) << opened.error();
    auto& module = *opened.value();
    Terminal terminal(module.setupPort());
    ASSERT_TRUE(terminal.connected());

    EXPECT_NE(terminal.until("Press Enter for Setup Mode").find("025648300009"), std::string::npos);
    const std::pair<std::string, std::string> script[] = {
        {std::string("\r\0", 2), "Your choice ? "}, {"0\r", "IP Address : (000) "}, {"172\r", ".(000) "},
        {"16\r", ".(000) "}, {"5\r", ".(000) "}, {"9\r", "Set Gateway IP Address"},
        {"y", "Gateway IP Address : (000) "}, {"172\r", ".(000) "}, {"16\r", ".(000) "}, {"5\r", ".(000) "},
        {"1\r", "Number of Bits for Host Part"}, {"12\r", "telnet"}, {"n", "Your choice ? "},
        {"9\r", "Parameters stored ..."},
    };
    for (const auto& [typed, shown] : script) {
        terminal.type(typed);
        const std::string seen = terminal.until(shown);
        EXPECT_EQ(seen.substr(0, typed.size()), typed) << "the echo of " << typed;
        EXPECT_NE(seen.find(shown), std::string::npos) << "after " << typed;
    }
    // The module takes its new address only once the terminal has read its last words.
    EXPECT_FALSE(module.settings());
    EXPECT_TRUE(terminal.hangUp());
    ASSERT_TRUE(module.waitForRecovery(std::chrono::seconds(2)));
    const auto stored = *module.settings();
    EXPECT_EQ(stored.ip, (Ipv4{172, 16, 5, 9}));
    EXPECT_EQ(stored.netmask, (Ipv4{255, 255, 240, 0}));
    EXPECT_EQ(stored.gateway, (Ipv4{172, 16, 5, 1}));
    EXPECT_FALSE(stored.dhcp);
    EXPECT_EQ(stored.by, RecoveredBy::SetupMenu);
}

TEST(RecoverableModule, FaultsShowAtTheMenuChoice)
{
    auto opened = RecoverableModule::open({.mac = kMac, .setupPort = 0, .broadcastPort = 0});
    ASSERT_TRUE(opened) << opened.error();
    auto& module = *opened.value();
    module.setFault(MenuFault::ClosesMidDialogue);
    {
        Terminal terminal(module.setupPort());
        terminal.until("Press Enter for Setup Mode");
        terminal.type("\r");
        terminal.until("Your choice ? ");
        terminal.type("0\r");
        EXPECT_EQ(terminal.until("IP Address"), "0\r");  // the echo, then the connection ends
    }
    module.setFault(MenuFault::MakersGreeting);
    Terminal terminal(module.setupPort());
    const std::string greeting = terminal.until("configuration menu");
    EXPECT_NE(greeting.find("zantor"), std::string::npos);
    EXPECT_EQ(greeting.find("Press Enter for Setup Mode"), std::string::npos);
    EXPECT_FALSE(module.settings());
}

} // namespace
