// A real mosquitto broker for a test, on a free loopback port, with TLS (certificates made
// by openssl for the test) and a password file when asked; and mosquitto_sub and mosquitto_pub
// as clients that share no code with the publisher.
#pragma once

#include <child_process.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway::mqtt::testing {

// A folder of the test's own, removed with it.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& content, unsigned mode);

// The next line of `subscriber` (a subscribe() or any child's output) that holds `part`, or
// empty when none comes within `limit`.
std::string lineWith(velkorsim::testing::ChildProcess& subscriber, std::string_view part,
                     std::chrono::seconds limit = std::chrono::seconds(10));

struct BrokerOptions {
    bool tls = false;                // a CA of the test's own, the server's certificate for 127.0.0.1
    bool clientCertificates = false; // with tls: clients must show a certificate of that CA
    std::string username;            // when given, only this user with `password` is let in
    std::string password;
};

class TestBroker {
public:
    explicit TestBroker(BrokerOptions options = {});
    ~TestBroker();

    // Started by the constructor; stop and start again keep the port. The broker keeps no
    // state over a restart, as one without persistence.
    void stop();
    void start();
    bool running() const { return m_process != nullptr; }

    uint16_t port() const { return m_port; }
    const TemporaryFolder& folder() const { return m_folder; }
    // ca.pem, client.pem and client.key of the test's CA, with tls.
    std::string caFile() const { return m_folder.file("ca.pem"); }
    std::string clientCertFile() const { return m_folder.file("client.pem"); }
    std::string clientKeyFile() const { return m_folder.file("client.key"); }

    // "TOPIC PAYLOAD" lines of the first `count` messages on `filter` (retained ones included),
    // read by mosquitto_sub within `limit`.
    std::vector<std::string> receive(const std::string& filter, int count,
                                     std::chrono::seconds limit = std::chrono::seconds(5)) const;
    // A mosquitto_sub that stays subscribed, printing "TOPIC PAYLOAD" lines.
    std::unique_ptr<velkorsim::testing::ChildProcess> subscribe(const std::string& filter) const;
    // Exit status of mosquitto_pub.
    int publish(const std::string& topic, const std::string& payload) const;

private:
    std::vector<std::string> clientArguments(const std::string& program) const;
    void makeCertificates();

    BrokerOptions m_options;
    TemporaryFolder m_folder;
    uint16_t m_port = 0;
    std::unique_ptr<velkorsim::testing::ChildProcess> m_process;
};

} // namespace gateway::mqtt::testing
