// The simulated modules of `tessaro --demo`: the simulator's demonstration set, served in
// this process on the simulator's own thread, so a newcomer can try every page without
// hardware.
#pragma once

#include <velkorsim/result.h>
#include <velkorsim/simulator.h>

#include <QString>

#include <memory>
#include <string>

class DemoModules {
public:
    // Opens the line and the TCP endpoint, adds the modules and starts serving.
    static velkorsim::Result<std::unique_ptr<DemoModules>> start();

    // The line's serial port, for the Host tab's port list.
    QString linePath() const { return m_linePath; }
    // Where each module answers, one line each, for the terminal that started the program.
    const std::string& summary() const { return m_summary; }

private:
    DemoModules() = default;

    velkorsim::Simulator m_simulator;
    QString m_linePath;
    std::string m_summary;
};
