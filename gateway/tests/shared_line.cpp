/*
 * Drives a simulated serial line and a real gateway process for each test, with raw TCP and
 * status-socket clients to talk to it. SetUp makes a private folder, opens the simulated line
 * behind a symlink and writes a configuration, but the gateway runs only once the test calls
 * startGateway. Requests then go through RawClient to the gateway, which reaches the simulator
 * through that link. Unplugging removes the link, and plugging in again puts a new line behind the
 * same path. TearDown stops the gateway before the simulator it depends on.
 */
#include "shared_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace gateway::testing {

using namespace std::chrono_literals;

// A refused connection leaves m_fd at -1 instead of failing the test, so a test can check
// connected() for either outcome.
RawClient::RawClient(const std::string& address, uint16_t port)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

RawClient::~RawClient()
{
    if (m_fd >= 0)
        close(m_fd);
}

void RawClient::send(const std::vector<uint8_t>& bytes) const
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the whole test program. A short write also fails the assertion.
    ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

void RawClient::sendRequest(uint16_t transaction, uint8_t unit, const std::vector<uint8_t>& pdu) const
{
    // The MBAP length counts the unit byte as well as the PDU: a 5-byte PDU gives length 6 in a
    // frame of 12 bytes.
    const size_t length = pdu.size() + 1;
    std::vector<uint8_t> frame{static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction), 0, 0,
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), unit};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    send(frame);
}

namespace {

// Reads exactly count bytes within the wait; false on a close or time-out.
bool readExactly(int fd, uint8_t* into, size_t count, int waitMs)
{
    // One deadline covers all the chunks, so a peer that trickles bytes cannot stretch the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t got = recv(fd, into, count, 0);
        if (got <= 0)
            return false;
        into += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> RawClient::receive(int waitMs) const
{
    std::vector<uint8_t> frame(7);
    if (!readExactly(m_fd, frame.data(), 7, waitMs))
        return std::nullopt;
    // The big-endian length includes the unit byte, already read as the seventh. Length 6 makes a
    // 12-byte frame with 5 bytes still to come from offset 7.
    const size_t length = static_cast<size_t>(frame[4] << 8 | frame[5]);
    frame.resize(6 + length);
    // Length 0 leaves only 6 bytes in the frame, so it must be refused before offset 7 is used.
    // The body gets a fresh wait of its own.
    if (length < 1 || !readExactly(m_fd, frame.data() + 7, length - 1, waitMs))
        return std::nullopt;
    return frame;
}

bool RawClient::closedByPeer(int waitMs) const
{
    pollfd ready{m_fd, POLLIN, 0};
    if (poll(&ready, 1, waitMs) <= 0)
        return false;
    uint8_t byte = 0;
    // A closed connection also polls as readable, and recv tells the cases apart: 0 or an error
    // means closed. A data byte means still open, but it is consumed, so a later receive would
    // start one byte late.
    return recv(m_fd, &byte, 1, 0) <= 0;
}

void SharedLine::SetUp()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char folder[] = "/tmp/gateway-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    // Each run takes its own loopback address, so parallel runs never meet.
    m_address = "127.82." + std::to_string(getpid() / 256 % 256) + "." + std::to_string(getpid() % 256);
    m_device = m_folder + "/line";
    m_configFile = m_folder + "/gateway.toml";
    m_statusSocket = m_folder + "/status";
    openLine();
    ASSERT_TRUE(m_sim.start());
    writeConfig(configText());
}

void SharedLine::TearDown()
{
    // Tests that never started the gateway skip this. For the others a clean exit on SIGTERM
    // within 10 seconds is part of every test; EXPECT lets the cleanup below run even when it
    // fails.
    if (m_gateway) {
        m_gateway->signal(SIGTERM);
        EXPECT_EQ(m_gateway->wait(10s), 0);
    }
    m_gateway.reset();
    m_sim.stop();
    std::filesystem::remove_all(m_folder);
}

void SharedLine::openLine()
{
    auto line = m_sim.openLine();
    ASSERT_TRUE(line);
    m_line = *line;
    ASSERT_TRUE(m_sim.setWireTime(m_line, true));
    // The IDs of an earlier line mean nothing on the new one. The loop refills the list in a fixed
    // order: index 0 is the 410, 1 the 420 and 2 the 470.
    m_modules.clear();
    for (auto [model, unit] : {std::pair<uint16_t, uint8_t>{410, kDigitalUnit}, {420, kRelayUnit}, {470, kAnalogUnit}}) {
        auto module = m_sim.addModule(m_line, model, {.slaveId = unit});
        ASSERT_TRUE(module);
        m_modules.push_back(*module);
    }
    // create_symlink fails when the name exists, so an old link goes first; removing a missing one
    // is no error.
    std::filesystem::remove(m_device);
    std::filesystem::create_symlink(*m_sim.linePath(m_line), m_device);
}

void SharedLine::unplugLine()
{
    std::filesystem::remove(m_device);
    ASSERT_TRUE(m_sim.closeTransport(m_line));
}

// Replaces m_line and m_modules, so a test must not keep module IDs from before the unplugging.
void SharedLine::plugLineBackIn()
{
    openLine();
}

std::string SharedLine::configText(const std::string& extraLine) const
{
    // extraLine lands inside the [[line]] table, so plain keys in it apply to this line, and it
    // must bring its own line end.
    return "[gateway]\n"
           "status_socket = \"" + m_statusSocket + "\"\n"
           "listen = \"" + m_address + ":" + std::to_string(m_sharedPort) + "\"\n"
           "\n"
           "[[line]]\n"
           "name = \"hall\"\n"
           "device = \"" + m_device + "\"\n"
           "rate = 9600\n"
           "parity = \"none\"\n"
           "listen = \"" + m_address + ":" + std::to_string(m_linePort) + "\"\n"
           "units = [1, 2, 3]\n" + extraLine;
}

void SharedLine::writeConfig(const std::string& text) const
{
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // gateway started next can read it.
    std::ofstream(m_configFile) << text;
}

void SharedLine::startGateway()
{
    m_gateway = std::make_unique<velkorsim::testing::ChildProcess>(
        std::vector<std::string>{CORVEX_GATEWAY_PROGRAM, "--config", m_configFile});
    ASSERT_TRUE(m_gateway->started());
    ASSERT_TRUE(waitForLineState("open")) << status("status");
}

std::string SharedLine::status(const std::string& command) const
{
    // When nothing listens yet the answer is empty rather than a failure, which lets
    // waitForLineState poll while the gateway is still starting.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, m_statusSocket.c_str(), sizeof where.sun_path - 1);
    std::string answer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) {
        const std::string line = command + "\n";
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char byte = 0;
        pollfd ready{fd, POLLIN, 0};
        // Reading single bytes stops exactly at the line end, which is left out of the answer. The
        // 5 seconds apply to each byte, not to the whole answer.
        while (poll(&ready, 1, 5000) > 0 && recv(fd, &byte, 1, 0) == 1 && byte != '\n')
            answer += byte;
    }
    close(fd);
    return answer;
}

bool SharedLine::waitForLineState(const std::string& state) const
{
    // The pauses add up to 10 seconds; the time the status calls take comes on top.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The closing quote is part of the search, so waiting for "open" is not satisfied by a
        // longer word that starts with it.
        if (status("status").find("\"state\":\"" + state + "\"") != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

} // namespace gateway::testing
