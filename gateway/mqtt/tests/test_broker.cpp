/*
 * Runs a real mosquitto as a child process and talks to it through its command line clients. The
 * TestBroker constructor picks a port, writes certificates and passwords as the options ask, then
 * the configuration that names them, and only then starts the broker, which reads these files as
 * it starts. Port and folder stay the same for the object's life, so stop() and start() bring back
 * a broker with the same settings. Every client call builds on clientArguments(), which matches
 * the address, certificates and login to those options.
 */
#include "test_broker.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace gateway::mqtt::testing {
namespace {

using velkorsim::testing::ChildProcess;
using velkorsim::testing::runProgram;

constexpr auto kOpensslLimit = std::chrono::seconds(20);

// Port 0 in the zeroed address lets the system choose a free port, which getsockname() then
// reports. The socket is closed so that mosquitto can bind the port itself.
uint16_t freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Goes in as the size of the buffer and comes back as the size of the address.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Makes a real connection and drops it at once, which shows that the broker is listening and not
// merely that its process exists.
bool accepts(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Returns void because ASSERT_EQ needs that. A failure leaves only this function; the caller goes
// on, with the test marked as failed.
void openssl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto finished = runProgram(argv, std::chrono::duration_cast<std::chrono::milliseconds>(kOpensslLimit));
    ASSERT_EQ(finished.exitCode, 0) << finished.output;
}

} // namespace

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp() replaces the XXXXXX in place, so it needs a writable string, which then holds the
    // folder's name. If it fails, the path stays empty.
    std::string pattern = std::filesystem::temp_directory_path() / "gateway-mqtt-XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload with an error code does not throw, as a destructor must not.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

void writeFile(const std::string& path, const std::string& content, unsigned mode)
{
    // The temporary stream is closed at the end of this statement, so the content is written
    // before the mode is set. chmod() gives exactly `mode`, whatever the umask.
    std::ofstream(path, std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
}

TestBroker::TestBroker(BrokerOptions options) : m_options(std::move(options)), m_port(freePort())
{
    std::string config = "listener " + std::to_string(m_port) + " 127.0.0.1\npersistence false\n";
    // Run as root (CI), mosquitto would become user mosquitto, who cannot enter the test's folder.
    if (::geteuid() == 0)
        config += "user root\n";
    // The client certificate option counts only within TLS; without tls it adds nothing to the
    // configuration.
    if (m_options.tls) {
        makeCertificates();
        config += "cafile " + caFile() + "\ncertfile " + m_folder.file("server.pem") + "\nkeyfile " +
                  m_folder.file("server.key") + "\n";
        if (m_options.clientCertificates)
            config += "require_certificate true\n";
    }
    if (m_options.username.empty()) {
        config += "allow_anonymous true\n";
    } else {
        std::string passwords = m_folder.file("broker-passwords");
        // mosquitto_passwd without -c adds to a file that must already exist, so an empty one is
        // made first.
        writeFile(passwords, "", 0600);
        auto made = runProgram({"mosquitto_passwd", "-b", passwords, m_options.username, m_options.password},
                               std::chrono::seconds(10));
        // EXPECT and not ASSERT, because ASSERT returns from its function in a way that a
        // constructor does not allow.
        EXPECT_EQ(made.exitCode, 0) << made.output;
        config += "allow_anonymous false\npassword_file " + passwords + "\n";
    }
    writeFile(m_folder.file("mosquitto.conf"), config, 0600);
    start();
}

TestBroker::~TestBroker() { stop(); }

// The CA comes first, as it signs both other certificates. The server and the client each get a
// key and a request, and the CA turns the request into a certificate.
void TestBroker::makeCertificates()
{
    // -nodes leaves the keys without a passphrase, which nobody could type in during a test.
    const std::vector<std::string> ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto request = [&](const std::string& name, const std::string& subject) {
        std::vector<std::string> arguments{"req"};
        arguments.insert(arguments.end(), ecKey.begin(), ecKey.end());
        arguments.insert(arguments.end(), {"-keyout", m_folder.file(name + ".key"), "-out", m_folder.file(name + ".csr"),
                                           "-subj", subject});
        openssl(arguments);
    };
    std::vector<std::string> ca{"req", "-x509"};
    ca.insert(ca.end(), ecKey.begin(), ecKey.end());
    ca.insert(ca.end(), {"-keyout", m_folder.file("ca.key"), "-out", caFile(), "-days", "2", "-subj", "/CN=gateway test CA"});
    openssl(ca);
    writeFile(m_folder.file("server.ext"), "subjectAltName=IP:127.0.0.1\n", 0600);
    request("server", "/CN=127.0.0.1");
    openssl({"x509", "-req", "-in", m_folder.file("server.csr"), "-CA", caFile(), "-CAkey", m_folder.file("ca.key"),
             "-CAcreateserial", "-out", m_folder.file("server.pem"), "-days", "2", "-extfile", m_folder.file("server.ext")});
    request("client", "/CN=gateway-test-client");
    openssl({"x509", "-req", "-in", m_folder.file("client.csr"), "-CA", caFile(), "-CAkey", m_folder.file("ca.key"),
             "-CAcreateserial", "-out", clientCertFile(), "-days", "2"});
}

// Returns once the port accepts connections, trying every 20 ms for up to 10 seconds, so a test
// can connect straight afterwards.
void TestBroker::start()
{
    m_process = std::make_unique<ChildProcess>(std::vector<std::string>{"mosquitto", "-c", m_folder.file("mosquitto.conf")});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(m_port) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(accepts(m_port)) << "mosquitto did not start on port " << m_port;
}

// Does nothing when the broker is already stopped, so the destructor may follow a stop() made by
// the test. Resetting the pointer is what makes running() false.
void TestBroker::stop()
{
    if (!m_process)
        return;
    m_process->signal(SIGTERM);
    m_process->wait(std::chrono::seconds(5));
    m_process.reset();
}

std::vector<std::string> TestBroker::clientArguments(const std::string& program) const
{
    std::vector<std::string> argv{program, "-h", "127.0.0.1", "-p", std::to_string(m_port), "-V", "mqttv311"};
    if (m_options.tls)
        argv.insert(argv.end(), {"--cafile", caFile()});
    if (m_options.clientCertificates)
        argv.insert(argv.end(), {"--cert", clientCertFile(), "--key", clientKeyFile()});
    if (!m_options.username.empty())
        argv.insert(argv.end(), {"-u", m_options.username, "-P", m_options.password});
    return argv;
}

std::vector<std::string> TestBroker::receive(const std::string& filter, int count, std::chrono::seconds limit) const
{
    std::vector<std::string> argv = clientArguments("mosquitto_sub");
    // -C ends mosquitto_sub after `count` messages and -W after `limit` seconds, so fewer lines
    // than asked for may come back.
    argv.insert(argv.end(), {"-t", filter, "-v", "-C", std::to_string(count), "-W", std::to_string(limit.count())});
    // The two extra seconds let mosquitto_sub reach its own time limit first.
    auto finished = runProgram(argv, limit + std::chrono::seconds(2));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < finished.output.size()) {
        size_t end = finished.output.find('\n', start);
        // Without a final newline, end is npos; substr() then takes the rest of the text. A final
        // newline adds no empty line, since start has reached the size by then.
        lines.push_back(finished.output.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Without -C and -W the client has no end of its own, and the caller owns the process.
std::unique_ptr<ChildProcess> TestBroker::subscribe(const std::string& filter) const
{
    std::vector<std::string> argv = clientArguments("mosquitto_sub");
    argv.insert(argv.end(), {"-t", filter, "-v"});
    return std::make_unique<ChildProcess>(argv);
}

int TestBroker::publish(const std::string& topic, const std::string& payload) const
{
    std::vector<std::string> argv = clientArguments("mosquitto_pub");
    argv.insert(argv.end(), {"-t", topic, "-m", payload});
    return runProgram(argv, std::chrono::seconds(10)).exitCode;
}

// Lines that do not match are read and dropped, so successive calls must ask for lines in the
// order they arrive. Each read waits at most 500 ms, so the deadline is checked even when nothing
// comes, and may be passed by about that much.
std::string lineWith(velkorsim::testing::ChildProcess& subscriber, std::string_view part, std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
        if (auto line = subscriber.readLine(std::chrono::milliseconds(500)); line && line->find(part) != std::string::npos)
            return *line;
    return {};
}

} // namespace gateway::mqtt::testing
