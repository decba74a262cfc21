// A raw Modbus TCP peer that answers with whatever bytes a test gives it, for the replies a
// well-behaved simulator never sends: a header that does not fit its request or its own
// length, and answers to unit 0. Every such reply fails its call or is dropped, and the
// next exchange works.
#include <corvex/CorvexW32.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace corvex::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// One request as the peer received it. The transaction and unit are kept because a proper reply
// must repeat them; the PDU starts with the function code.
struct Request {
    uint16_t transaction;
    uint8_t unit;
    Bytes pdu;
};

// Bytes that arrive in one piece, or nothing: the peer closed.
bool readExactly(int fd, uint8_t* into, size_t count)
{
    // TCP may split a message anywhere, so reading goes on until the count is full. A closed
    // connection (0) and an error (-1) both give false, even after some of the bytes have come.
    for (size_t done = 0; done < count;) {
        const ssize_t got = ::read(fd, into + done, count - done);
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Writes three words, high byte first, then the unit and the PDU. The length is the caller's and
// is not checked against the PDU, so that a test can send a header that lies.
Bytes mbap(uint16_t transaction, uint16_t protocol, uint16_t length, uint8_t unit, const Bytes& pdu)
{
    Bytes adu(7 + pdu.size());
    const uint16_t words[] = {transaction, protocol, length};
    for (size_t i = 0; i < 3; ++i) {
        adu[2 * i] = static_cast<uint8_t>(words[i] >> 8);
        adu[2 * i + 1] = static_cast<uint8_t>(words[i] & 0xFF);
    }
    adu[6] = unit;
    std::copy(pdu.begin(), pdu.end(), adu.begin() + 7);
    return adu;
}

// The length counts the unit byte as well as the PDU, so the four bytes of kRegisterReply give 5.
Bytes reply(const Request& request, const Bytes& pdu)
{
    return mbap(request.transaction, 0, static_cast<uint16_t>(pdu.size() + 1), request.unit, pdu);
}

// Listens on loopback and serves each connection in its own thread, so that a reply still
// being sent on a dropped connection never holds up the next one.
class RawPeer {
public:
    // Gives the bytes to send for a request (none: stay silent) and may wait first.
    using Answer = std::function<Bytes(const Request&)>;

    // The port is left at zero, so the system picks a free one, and getsockname writes it back
    // into the address for the connection string.
    explicit RawPeer(Answer answer) : m_answer(std::move(answer))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_listener, 8) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no listening socket";
        m_connection = "varnholt_tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        // Started last, when the socket listens and all members are constructed, including the
        // mutex and lists declared after the thread.
        m_acceptor = std::thread([this] { acceptConnections(); });
    }

    ~RawPeer()
    {
        // Shutting the listener down makes the blocked accept4 fail, which ends the acceptor. It
        // is joined before the descriptor is closed, and from then on no connection is added.
        shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        close(m_listener);
        std::lock_guard lock(m_mutex);
        for (int fd : m_clients)
            shutdown(fd, SHUT_RDWR);
        for (std::thread& server : m_servers)
            server.join();
    }

    std::string connection() const { return m_connection; }

    // Gives a copy, because the serving threads may append while the test looks at it.
    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void acceptConnections()
    {
        for (;;) {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::lock_guard lock(m_mutex);
            m_clients.push_back(fd);
            m_servers.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        uint8_t header[7];
        while (readExactly(fd, header, sizeof header)) {
            Request request{static_cast<uint16_t>(header[0] << 8 | header[1]), header[6], {}};
            // The length includes the unit byte already read with the header: a request to read
            // one register has length 6 and a PDU of 5 bytes.
            request.pdu.resize(static_cast<size_t>(header[4] << 8 | header[5]) - 1);
            if (!readExactly(fd, request.pdu.data(), request.pdu.size()))
                break;
            {
                // Recorded before the answer goes out, so a client that has its reply can count on
                // finding the request. The lock ends here because the answer may wait.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            // Runs on the connection's own thread, so what the function shares with the test or
            // with other connections must stand concurrent use.
            const Bytes answer = m_answer(request);
            // The client may have hung up by now; MSG_NOSIGNAL makes that a failed send where
            // SIGPIPE would end the test program.
            if (!answer.empty())
                send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        close(fd);
    }

    Answer m_answer;
    int m_listener = -1;
    std::string m_connection;
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<int> m_clients;
    std::list<std::thread> m_servers;
    std::vector<Request> m_requests;
};

constexpr uint8_t kUnit = 1;
const Bytes kRegisterReply{3, 2, 0x12, 0x34};  // holding register 1 reads 0x1234

// Reads holding register 1 as a program does, and gives the result and the value.
std::pair<int, unsigned> readRegister(CCorvexW32& link)
{
    // On success the result is 1, the number of registers, and 0x12, 0x34 become 0x1234.
    uint8_t value[2] = {};
    const int result = link.Read(kUnit, HOLDING_REGISTERS, 1, 1, value);
    return {result, unsigned(value[0]) << 8 | value[1]};
}

struct MalformedReply {
    const char* name;
    std::function<Bytes(const Request&)> bytes;
};

TEST(TcpPeer, AReplyWhoseHeaderDoesNotFitFailsAndTheNextExchangeWorks)
{
    // The fitting length is 5. A length of 200 promises 195 bytes that never come, 3 leaves two
    // bytes of the reply outside, and the last case has a true length of 7 but a byte count that
    // covers only two data bytes.
    const MalformedReply cases[] = {
        {"another transaction id",
         [](const Request& r) { return mbap(static_cast<uint16_t>(r.transaction + 1), 0, 5, r.unit, kRegisterReply); }},
        {"protocol id 1", [](const Request& r) { return mbap(r.transaction, 1, 5, r.unit, kRegisterReply); }},
        {"another unit", [](const Request& r) { return mbap(r.transaction, 0, 5, r.unit + 1, kRegisterReply); }},
        {"a length of 200", [](const Request& r) { return mbap(r.transaction, 0, 200, r.unit, kRegisterReply); }},
        {"a length short of the reply", [](const Request& r) { return mbap(r.transaction, 0, 3, r.unit, kRegisterReply); }},
        {"two bytes past the length",
         [](const Request& r) {
             Bytes bytes = reply(r, kRegisterReply);
             bytes.insert(bytes.end(), {0x00, 0x00});
             return bytes;
         }},
        {"a length counting two extra bytes",
         [](const Request& r) {
             Bytes pdu = kRegisterReply;
             pdu.insert(pdu.end(), {0x00, 0x00});
             return reply(r, pdu);
         }},
    };
    for (const MalformedReply& c : cases) {
        SCOPED_TRACE(c.name);
        // exchange(false) gives true once, so the first request gets the bad reply and later ones
        // a proper one. It is atomic because the peer's threads read it, and declared before the
        // peer so that it outlives them.
        std::atomic<bool> malformed = true;
        RawPeer peer([&](const Request& r) { return malformed.exchange(false) ? c.bytes(r) : reply(r, kRegisterReply); });
        CCorvexW32 link;
        std::string connection = peer.connection();
        ASSERT_EQ(link.Open(connection.data()), 0);

        EXPECT_EQ(readRegister(link).first, CORVEX_ERROR_BAD_REPLY);
        // Bytes left over from the bad reply must not be taken for the answer to this request, so
        // the value is checked too.
        EXPECT_EQ(readRegister(link), std::make_pair(1, 0x1234u));
    }
}

TEST(TcpPeer, EveryRequestCarriesItsOwnTransactionId)
{
    RawPeer peer([](const Request& r) { return reply(r, kRegisterReply); });
    CCorvexW32 link;
    std::string connection = peer.connection();
    ASSERT_EQ(link.Open(connection.data()), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readRegister(link).first, 1);
    // Each request is recorded before its reply is sent, so after three finished reads all three
    // are here.
    const std::vector<Request> seen = peer.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0].transaction, seen[1].transaction);
    EXPECT_NE(seen[1].transaction, seen[2].transaction);
}

// A TCP server is one device, not a line: it may answer unit 0 at once, late or never.
TEST(TcpPeer, WhatAServerDoesWithUnitZeroLeavesTheNextExchangeAlone)
{
    struct UnitZero {
        const char* name;
        std::function<Bytes(const Request&)> answer;
    };
    // The first and third cases echo the request, as a server does to confirm a single-register
    // write; the exception repeats the function code with its top bit set.
    const UnitZero cases[] = {
        {"answers at once", [](const Request& r) { return reply(r, r.pdu); }},
        {"stays silent", [](const Request&) { return Bytes{}; }},
        {"answers late",
         [](const Request& r) {
             // Long enough that the reply may still be on its way when the next read begins.
             std::this_thread::sleep_for(300ms);
             return reply(r, r.pdu);
         }},
        {"answers with an exception", [](const Request& r) { return reply(r, {static_cast<uint8_t>(r.pdu[0] | 0x80), 0x0B}); }},
    };
    for (const UnitZero& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer([&](const Request& r) { return r.unit == 0 ? c.answer(r) : reply(r, kRegisterReply); });
        CCorvexW32 link;
        std::string connection = peer.connection();
        ASSERT_EQ(link.Open(connection.data()), 0);

        const uint8_t value[2] = {0x00, 0x07};
        // A broadcast succeeds with 0, not with the count of 1, since no device confirms it.
        EXPECT_EQ(link.Write(0, HOLDING_REGISTERS, 1, 1, value), 0);
        EXPECT_EQ(readRegister(link), std::make_pair(1, 0x1234u));
        // Read twice, because a stray reply to unit 0 could upset the second exchange after
        // sparing the first.
        EXPECT_EQ(readRegister(link), std::make_pair(1, 0x1234u));
    }
}

} // namespace
} // namespace corvex::testing
