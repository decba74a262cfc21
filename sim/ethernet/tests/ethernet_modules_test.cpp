// The simulated modules against datagrams built here byte by byte from docs/protocol.md,
// so that the simulator is checked without the library's codec.
#include <velkorsim_ethernet/ethernet_modules.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using namespace velkorsim::ethernet;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The 0x02 in the first octet marks a locally administered address, so neither can clash with one
// assigned by a manufacturer.
constexpr Mac kFirstMac = {0x02, 0x56, 0x48, 0x00, 0x00, 0x01};
constexpr Mac kSecondMac = {0x02, 0x56, 0x48, 0x00, 0x00, 0x02};

// Well-formed requests and answers start with these ten bytes: four letters, the version at offset
// 4, the operation at offset 5 and four bytes that an answer must repeat. An answer's operation is
// the request's with the top bit set, so 0x01 is answered by 0x81.
Bytes header(std::uint8_t operation)
{
    return {'V', 'N', 'E', 'T', 1, operation, 0x12, 0x34, 0x56, 0x78};
}

// Builds 49 bytes: 10 of header, 6 of MAC, the code, 12 for address, netmask and gateway, and 20
// for the name. Short address lists are padded with zeros, so {} sends three zero addresses.
Bytes settingsRequest(const Mac& mac, std::uint8_t code, Bytes addresses, std::string name)
{
    Bytes out = header(0x02);
    out.insert(out.end(), mac.begin(), mac.end());
    out.push_back(code);
    addresses.resize(12);
    out.insert(out.end(), addresses.begin(), addresses.end());
    Bytes nameField(name.begin(), name.end());
    // Up to 19 characters leave at least one zero as terminator; a 20-character name would fill
    // the field without one.
    nameField.resize(20);
    out.insert(out.end(), nameField.begin(), nameField.end());
    return out;
}

// The computer's end of the exchange, a UDP socket owned from construction to destruction. It is
// not bound explicitly: the system gives it a local port at the first send, and answers are read
// there.
class Client {
public:
    explicit Client(std::uint16_t port) : m_port(port)
    {
        m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Without SO_BROADCAST the system refuses to send to a broadcast address.
        const int on = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    ~Client() { ::close(m_socket); }

    // ASSERT_EQ needs a function returning void, and a failure leaves only send(); the calling
    // test goes on to its next statement.
    void send(const Bytes& datagram)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        ::inet_pton(AF_INET, "127.255.255.255", &to.sin_addr);
        ASSERT_EQ(::sendto(m_socket, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
    }

    std::optional<Bytes> receive(int timeoutMs = 500)
    {
        pollfd waiting{m_socket, POLLIN, 0};
        // A time-out (0) and a poll error (-1) both count as no answer.
        if (::poll(&waiting, 1, timeoutMs) != 1)
            return std::nullopt;
        Bytes datagram(2048);
        const ssize_t size = ::recv(m_socket, datagram.data(), datagram.size(), 0);
        // A failed recv returns -1, which becomes an empty datagram instead of a huge size after
        // the cast.
        datagram.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
        return datagram;
    }

private:
    int m_socket;
    std::uint16_t m_port;
};

// Each test gets a fresh segment with two modules: the first has type 3 and DHCP on, the second
// type 1, DHCP off and no name. The wireless tests rely on the first having a wireless link and
// the second having none. If an ASSERT in SetUp fails, the test body does not run.
class EthernetModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = EthernetModules::open("127.255.255.255", 0);
        ASSERT_TRUE(opened.ok()) << opened.error();
        segment = std::move(opened.value());
        ASSERT_TRUE(segment->addModule({.type = 3, .mac = kFirstMac, .ip = {192, 168, 1, 20},
                                        .netmask = {255, 255, 255, 0}, .gateway = {192, 168, 1, 1},
                                        .name = "Boiler Room", .dhcp = true}));
        ASSERT_TRUE(segment->addModule({.type = 1, .mac = kSecondMac, .ip = {10, 0, 0, 5},
                                        .netmask = {255, 0, 0, 0}, .gateway = {10, 0, 0, 1},
                                        .name = "", .dhcp = false}));
        client.emplace(segment->port());
    }

    // Members are destroyed in reverse order, so the client closes its socket before the segment
    // goes.
    std::unique_ptr<EthernetModules> segment;
    std::optional<Client> client;
};

// The record follows the header: type at offset 10, MAC at 11, address at 17, netmask at 21,
// gateway at 25, DHCP flag at 29 and name at 30. Answers must come in the order the modules were
// added.
TEST_F(EthernetModulesTest, EveryModuleAnswersASearchInOrderWithItsRecord)
{
    client->send(header(0x01));

    const auto first = client->receive();
    ASSERT_TRUE(first);
    Bytes expected = header(0x81);
    expected.insert(expected.end(), {3, 0x02, 0x56, 0x48, 0x00, 0x00, 0x01, 192, 168, 1, 20,
                                     255, 255, 255, 0, 192, 168, 1, 1, 1});
    const std::string name = "Boiler Room";
    expected.insert(expected.end(), name.begin(), name.end());
    // Thirty bytes precede the name, so 50 leaves it a 20-byte field: 11 characters of "Boiler
    // Room" and 9 zeros.
    expected.resize(50);
    EXPECT_EQ(*first, expected);

    const auto second = client->receive();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 50u);
    EXPECT_EQ((*second)[10], 1);   // type
    EXPECT_EQ((*second)[16], 2);   // last MAC octet
    EXPECT_EQ((*second)[29], 0);   // DHCP off
    EXPECT_EQ((*second)[30], 0);   // empty name
    EXPECT_FALSE(client->receive(100));
    EXPECT_EQ(segment->searchesHeard(), 1u);
}

// Code 5 sets the addresses and the name together. The result is checked three ways: in the
// answer's status, in the module's own record and in a new search.
TEST_F(EthernetModulesTest, AddressAndNameAreTakenAndShowInTheNextSearch)
{
    client->send(settingsRequest(kFirstMac, 5, {192, 168, 7, 9, 255, 255, 0, 0, 192, 168, 7, 1}, "Pump"));

    const auto answer = client->receive();
    ASSERT_TRUE(answer);
    Bytes expected = header(0x82);
    expected.insert(expected.end(), kFirstMac.begin(), kFirstMac.end());
    expected.push_back(0);
    EXPECT_EQ(*answer, expected);

    const auto module = segment->module(kFirstMac);
    ASSERT_TRUE(module.ok());
    EXPECT_EQ(module->ip, (Ipv4{192, 168, 7, 9}));
    EXPECT_EQ(module->netmask, (Ipv4{255, 255, 0, 0}));
    EXPECT_EQ(module->gateway, (Ipv4{192, 168, 7, 1}));
    EXPECT_EQ(module->name, "Pump");
    EXPECT_FALSE(module->dhcp);  // a static address ends DHCP

    client->send(header(0x01));
    const auto found = client->receive();
    ASSERT_TRUE(found);
    EXPECT_EQ(Bytes(found->begin() + 17, found->begin() + 21), (Bytes{192, 168, 7, 9}));
}

// Code 2 turns DHCP on. The request carries zero addresses and an empty name, so the unchanged
// address shows that those fields were not applied.
TEST_F(EthernetModulesTest, DhcpOnKeepsAddressAndName)
{
    client->send(settingsRequest(kSecondMac, 2, {}, ""));
    ASSERT_TRUE(client->receive());
    const auto module = segment->module(kSecondMac);
    EXPECT_TRUE(module->dhcp);
    EXPECT_EQ(module->ip, (Ipv4{10, 0, 0, 5}));
    EXPECT_EQ(module->name, "");
}

// A refusal is an answer with status 1 in its last byte, unlike the silence of the next test. The
// address and name sent along must leave the module as it was.
TEST_F(EthernetModulesTest, UnknownCodesAndUnterminatedNamesAreRefusedUnchanged)
{
    for (std::uint8_t code : {0, 3, 7, 8}) {
        client->send(settingsRequest(kFirstMac, code, {1, 2, 3, 4, 255, 0, 0, 0}, "X"));
        const auto answer = client->receive();
        ASSERT_TRUE(answer) << "code " << int(code);
        EXPECT_EQ(answer->back(), 1) << "code " << int(code);
    }
    Bytes unterminated = settingsRequest(kFirstMac, 4, {}, "");
    // Overwrites the whole name field, the last 20 bytes, so that no terminating zero is left.
    std::fill(unterminated.end() - 20, unterminated.end(), 'A');
    client->send(unterminated);
    const auto answer = client->receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->back(), 1);

    EXPECT_EQ(segment->module(kFirstMac)->name, "Boiler Room");
    EXPECT_EQ(segment->module(kFirstMac)->ip, (Ipv4{192, 168, 1, 20}));
    // Four codes and the unterminated name make five requests. Each has been answered by now, so
    // no waiting time is needed.
    ASSERT_TRUE(segment->waitForSettings(5, std::chrono::milliseconds(0)));
    EXPECT_FALSE(segment->heardSettings().back().taken);
}

// Five datagrams must go unanswered: settings for an unknown MAC, a wrong version, a search one
// byte too long, a two-byte fragment and settings for a silenced module. None may appear in
// heardSettings() either, although two of them are well-formed settings requests.
TEST_F(EthernetModulesTest, ForeignMalformedAndSilentRequestsGetNoAnswer)
{
    const Mac stranger = {0x02, 0, 0, 0, 0, 0x99};
    Bytes wrongVersion = header(0x01);
    wrongVersion[4] = 2;
    Bytes tooLong = header(0x01);
    tooLong.push_back(0);
    ASSERT_TRUE(segment->setSilent(kSecondMac, true));
    for (const Bytes& datagram : {settingsRequest(stranger, 4, {}, "X"), wrongVersion, tooLong, Bytes{'V', 'N'},
                                  settingsRequest(kSecondMac, 4, {}, "X")})
        client->send(datagram);
    EXPECT_FALSE(client->receive(200));
    EXPECT_TRUE(segment->heardSettings().empty());

    client->send(header(0x01));  // only the one that is not silent
    ASSERT_TRUE(client->receive());
    EXPECT_FALSE(client->receive(100));
}

Bytes wirelessRead(const Mac& mac)
{
    Bytes out = header(0x03);
    out.insert(out.end(), mac.begin(), mac.end());
    return out;
}

// Builds 117 bytes: header, MAC, four single-byte values (the first three are topology, channel
// and security), 33 for the SSID and 64 for the key. The zero padding also terminates both strings
// when they are shorter than their fields.
Bytes wirelessSettings(const Mac& mac, Bytes values, std::string ssid, std::string key)
{
    Bytes out = header(0x04);
    out.insert(out.end(), mac.begin(), mac.end());
    out.insert(out.end(), values.begin(), values.end());
    Bytes ssidField(ssid.begin(), ssid.end());
    ssidField.resize(33);
    out.insert(out.end(), ssidField.begin(), ssidField.end());
    Bytes keyField(key.begin(), key.end());
    keyField.resize(64);
    out.insert(out.end(), keyField.begin(), keyField.end());
    return out;
}

// Status 0 means taken and 1 refused. Answers to wireless settings end here; answers to a wireless
// read continue with the link.
Bytes statusAnswer(std::uint8_t operation, const Mac& mac, std::uint8_t status)
{
    Bytes out = header(operation);
    out.insert(out.end(), mac.begin(), mac.end());
    out.push_back(status);
    return out;
}

TEST_F(EthernetModulesTest, AWirelessModuleReportsItsLinkWithoutTheKeyAndTakesANewOne)
{
    segment->setRestartTime(std::chrono::milliseconds(400));
    client->send(wirelessRead(kFirstMac));
    const auto read = client->receive();
    ASSERT_TRUE(read);
    Bytes expected = statusAnswer(0x83, kFirstMac, 0);
    expected.insert(expected.end(), {0, 0, 0, 0});  // a module as shipped: infrastructure, open, no SSID
    // Seventeen bytes up to the status, four values and a 33-byte SSID field make 54, which leaves
    // no place for a key.
    expected.resize(54);
    EXPECT_EQ(*read, expected);

    client->send(wirelessSettings(kFirstMac, {1, 11, 3, 0}, "Yard", "0123456789abcdef0123456789"));
    EXPECT_EQ(client->receive(), statusAnswer(0x84, kFirstMac, 0));
    const auto link = segment->wirelessLink(kFirstMac).value();
    EXPECT_EQ(link.topology, 1);
    EXPECT_EQ(link.channel, 11);
    EXPECT_EQ(link.security, 3);
    EXPECT_EQ(link.ssid, "Yard");
    // EXPECT_EQ would print the stored key on failure; EXPECT_TRUE does not.
    EXPECT_TRUE(link.key == "0123456789abcdef0123456789");

    // Restarting, it answers nothing; then it reports the new link.
    client->send(header(0x01));
    ASSERT_TRUE(client->receive());  // the wired module alone
    EXPECT_FALSE(client->receive(100));
    // The restart began with the accepted settings, and the empty receive above has already used
    // up 100 ms, so about 500 ms pass against a restart time of 400.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    client->send(wirelessRead(kFirstMac));
    const auto again = client->receive();
    ASSERT_TRUE(again);
    // Starts at the status byte, offset 16, followed by the four values and the first four SSID
    // characters.
    EXPECT_EQ(Bytes(again->begin() + 16, again->begin() + 25), (Bytes{0, 1, 11, 3, 0, 'Y', 'a', 'r', 'd'}));
    EXPECT_EQ(segment->wirelessSettingsHeard(), 1u);
}

TEST_F(EthernetModulesTest, WirelessRequestsAreRefusedOrUnansweredAsTheModuleIs)
{
    segment->setRestartTime(std::chrono::milliseconds(0));
    // Fills the 33-byte SSID field completely, leaving no zero at its end.
    const std::string unterminated(33, 's');
    const struct {
        const char* what;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"a wired module has no link", wirelessRead(kSecondMac), [] {
             // A refused read keeps its full length of 54 bytes, with zeros after the status.
             Bytes refused = statusAnswer(0x83, kSecondMac, 1);
             refused.resize(54);
             return refused;
         }()},
        {"settings for a wired module", wirelessSettings(kSecondMac, {0, 0, 0, 0}, "Yard", ""),
         statusAnswer(0x84, kSecondMac, 1)},
        {"an SSID without its terminator", wirelessSettings(kFirstMac, {0, 0, 0, 0}, unterminated, ""),
         statusAnswer(0x84, kFirstMac, 1)},
        {"channel 15", wirelessSettings(kFirstMac, {1, 15, 0, 0}, "Yard", ""), statusAnswer(0x84, kFirstMac, 1)},
        {"security 7", wirelessSettings(kFirstMac, {0, 0, 7, 1}, "Yard", "k"), statusAnswer(0x84, kFirstMac, 1)},
    };
    for (const auto& each : cases) {
        client->send(each.request);
        EXPECT_EQ(client->receive(), each.answer) << each.what;
    }
    EXPECT_TRUE(segment->wirelessLink(kFirstMac).value().ssid.empty());

    // With Refuses set, a read is still answered and only new settings get status 1.
    ASSERT_TRUE(segment->setWirelessFault(kFirstMac, WirelessFault::Refuses));
    client->send(wirelessRead(kFirstMac));
    ASSERT_TRUE(client->receive());
    client->send(wirelessSettings(kFirstMac, {0, 0, 0, 0}, "Yard", ""));
    EXPECT_EQ(client->receive(), statusAnswer(0x84, kFirstMac, 1));

    ASSERT_TRUE(segment->setWirelessFault(kFirstMac, WirelessFault::NoAnswer));
    client->send(wirelessRead(kFirstMac));
    client->send(wirelessSettings(kFirstMac, {0, 0, 0, 0}, "Yard", ""));
    // One wait covers both requests, since either answer would end it early.
    EXPECT_FALSE(client->receive(200));
    client->send(header(0x01));  // it still answers searches
    ASSERT_TRUE(client->receive());
    ASSERT_TRUE(client->receive());
    EXPECT_TRUE(segment->wirelessLink(kFirstMac).value().ssid.empty());
}

// Each refusal changes one thing about a module that was accepted: the same MAC again, a
// 20-character name that leaves no room for a terminator, then type 0. The final lookup shows that
// no refused module was added.
TEST(EthernetModulesSetup, ModulesThatCannotExistAreRefused)
{
    auto segment = EthernetModules::open("127.255.255.255", 0);
    ASSERT_TRUE(segment.ok());
    EthernetModuleSettings module;
    module.mac = kFirstMac;
    ASSERT_TRUE(segment.value()->addModule(module));
    EXPECT_FALSE(segment.value()->addModule(module));
    module.mac = kSecondMac;
    module.name = std::string(20, 'n');
    EXPECT_FALSE(segment.value()->addModule(module));
    module.name.clear();
    module.type = 0;
    EXPECT_FALSE(segment.value()->addModule(module));
    EXPECT_FALSE(segment.value()->module(kSecondMac).ok());
    EXPECT_FALSE(EthernetModules::open("127.0.0.256", 0).ok());
}

} // namespace
