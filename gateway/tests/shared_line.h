// A simulated RS-485 line with three modules, with wire time, and corvex-gateway running as
// a program in front of it: the line on its own port and on the shared port by unit ID.
// The gateway reaches the line through a link in the test's own folder, so a test can pull
// the "adapter" (close the line) and put it back (a new line behind the same name).
#pragma once

#include "child_process.h"

#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gateway::testing {

inline constexpr uint8_t kDigitalUnit = 1;  // 410
inline constexpr uint8_t kRelayUnit = 2;    // 420
inline constexpr uint8_t kAnalogUnit = 3;   // 470
inline constexpr uint8_t kAbsentUnit = 9;

// One Modbus TCP connection driven byte by byte.
class RawClient {
public:
    RawClient(const std::string& address, uint16_t port);
    ~RawClient();
    bool connected() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

    void send(const std::vector<uint8_t>& bytes) const;
    void sendRequest(uint16_t transaction, uint8_t unit, const std::vector<uint8_t>& pdu) const;
    // The next whole MBAP frame, or nothing when none comes in time or the gateway closed.
    std::optional<std::vector<uint8_t>> receive(int waitMs = 5000) const;
    // Whether the gateway closed the connection within the wait.
    bool closedByPeer(int waitMs = 5000) const;

private:
    int m_fd = -1;
};

class SharedLine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The configuration file's text for the line's device path.
    std::string configText(const std::string& extraLine = "") const;
    void writeConfig(const std::string& text) const;
    void startGateway();
    // One command on the status socket and the first line of its answer.
    std::string status(const std::string& command) const;
    // Waits until the status names the line in that state.
    bool waitForLineState(const std::string& state) const;

    // The "adapter" pulled, and put back with the same modules.
    void unplugLine();
    void plugLineBackIn();

    std::string m_folder;
    std::string m_address;      // a loopback address of this run's own
    uint16_t m_linePort = 1502;    // every unit ID to the line
    uint16_t m_sharedPort = 1503;  // unit IDs 1-3 to the line
    std::string m_device;       // the link the gateway opens
    std::string m_configFile;
    std::string m_statusSocket;
    velkorsim::Simulator m_sim;
    velkorsim::TransportId m_line;
    std::vector<velkorsim::ModuleId> m_modules;
    std::unique_ptr<velkorsim::testing::ChildProcess> m_gateway;

private:
    void openLine();
};

} // namespace gateway::testing
