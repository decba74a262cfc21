// The main window against simulated modules: a line on a pseudo-terminal offered in the
// port list, an optional Modbus TCP endpoint, and helpers that work the widgets as a user
// does (picking list entries, clicking buttons and tabs, typing).
#pragma once

#include "tab_page0.h"
#include "tab_page2.h"
#include "tessaro_dlg.h"

#include <ui/message_service.h>

#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <functional>

#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QTemporaryDir;
struct UpdaterRun;

// The real updater beside the test program, pointed at a serial port that does not exist in
// `folder`: it says so and then waits for a key ("Press any key to exit."), running until one
// is pressed in its window.
UpdaterRun updaterWaitingForAKey(const QTemporaryDir& folder);

struct SimulatedModule {
    uint16_t model;
    uint8_t slaveId;
    std::optional<int> firmware = std::nullopt;
    int baudCode = 4;    // 9600
    int parityCode = 0;  // none
};

class TessaroWindow : public testing::Test {
protected:
    // Modules on the line, and on a TCP endpoint when `tcpModules` is not empty.
    void startWindow(const std::vector<SimulatedModule>& lineModules,
                     const std::vector<SimulatedModule>& tcpModules = {},
                     QStringList morePorts = {});
    void TearDown() override;

    TabPage2& host() const;
    TabPage0& module() const;  // fails the test when the tab is absent

    // Spins the event loop until `condition` holds; false when `timeout` ran out first.
    static bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    // Waits until every exchange with a module posted so far is over and its result shown:
    // a barrier job behind them on the link's thread.
    void settle();

    // Picks the entry `text` of a drop-down list, as a user does. These helpers settle.
    void choose(QComboBox& list, const QString& text);
    void click(QAbstractButton& button);
    void selectTab(int type);

    // Opens the simulated line; leaves the Module Configuration tab selected.
    void openLine();
    // Opens the TCP endpoint through the address field; leaves Module Configuration selected.
    void openTcp();
    // Chooses `slaveId` and presses "Get Module Settings".
    void readModule(int slaveId);

    std::vector<std::string> tabLabels() const;
    std::vector<TabType> tabTypes() const;

    // Set before startWindow: the TCP endpoint is listed under "Ethernet", as the demo's is.
    bool listTcpEndpoint = false;
    // Set before startWindow: the loopback address the TCP endpoint listens on.
    std::string tcpHost = "127.0.0.1";

    velkorsim::Simulator simulator;
    std::vector<velkorsim::ModuleId> lineIds;
    std::vector<velkorsim::ModuleId> tcpIds;
    std::string linePath;
    std::string tcpAddress;  // "tcpHost:PORT"
    velkorsim::TransportId tcpEndpoint;
    ui::MessageRecorder messages;
    std::unique_ptr<CTessaroDlg> window;
};
