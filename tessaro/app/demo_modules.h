// The simulated modules of `tessaro --demo`: the simulator's demonstration set, served in
// this process on the simulator's own thread, so a newcomer can try every page without
// hardware.
#pragma once

#include <velkorsim/result.h>
#include <velkorsim/simulator.h>

#include <control_socket.h>

#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class DemoModules {
public:
    // Opens the line and the TCP endpoint, adds the modules and starts serving.
    static velkorsim::Result<std::unique_ptr<DemoModules>> start();

    // The line's serial port, for the Host tab's port list.
    QString linePath() const { return m_linePath; }
    // The TCP endpoints ("127.0.0.1:1502"), for the Host tab's list of Ethernet modules.
    QStringList tcpAddresses() const { return m_tcpAddresses; }
    // Where each module answers, one line each, for the terminal that started the program.
    const std::string& summary() const { return m_summary; }
    // The socket through which `velkorsim ctl` drives the modules (readings, self-test
    // references, faults); empty when another demo of this process holds it.
    std::string controlPath() const { return m_control ? m_control->path() : std::string(); }

private:
    DemoModules() = default;

    // Something to watch on the Digital IO tab: input 1 of every module on the line goes on
    // and off every second, as if a switch were worked.
    void toggleInputs();

    velkorsim::Simulator m_simulator;
    std::vector<velkorsim::ModuleId> m_lineModules;
    bool m_inputsOn = false;
    QTimer m_inputTimer;
    QString m_linePath;
    QStringList m_tcpAddresses;
    std::string m_summary;
    // Last: it serves requests on the simulator until it is gone.
    std::unique_ptr<velkorsim::ControlSocket> m_control;
};
