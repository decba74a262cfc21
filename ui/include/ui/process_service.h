// Starting another program without waiting for it. The program and each argument travel
// separately (no shell, no command line to split), so no text that a user typed can change
// what runs. The programs start a detached process; a test installs a ui::ProcessRecorder.
//
//   ui::StartResult started = ui::startProgram({updaterPath, {"/p=/dev/ttyUSB0", "/b=9600", file}});
//   if (!started)
//       ui::showMessage(this, started.error);
//
//   // in a test
//   ui::ProcessRecorder processes;
//   ... click ...
//   EXPECT_EQ(processes.launches()[0].arguments, (QStringList{"/p=/dev/ttyUSB0", ...}));
#pragma once

#include "ui/service_slot.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace ui {

struct ProgramLaunch {
    QString program; // a path, or a name looked up in PATH
    QStringList arguments;
};

struct StartResult {
    bool started = false;
    QString error; // why the program could not be started
    explicit operator bool() const { return started; }
};

class ProcessService {
public:
    virtual ~ProcessService() = default;
    virtual StartResult start(const ProgramLaunch& launch) = 0;
};

StartResult startProgram(const ProgramLaunch& launch);

// Records every launch (failed ones too) and reports it started, unless a failure was scripted for it.
class ProcessRecorder final : public ProcessService {
public:
    ProcessRecorder() : m_slot(static_cast<ProcessService&>(*this)) {}

    void scriptFailure(QString error) { m_failures.push_back(std::move(error)); }
    const std::vector<ProgramLaunch>& launches() const { return m_launches; }

    StartResult start(const ProgramLaunch& launch) override;

private:
    ServiceSlot<ProcessService> m_slot;
    std::deque<QString> m_failures;
    std::vector<ProgramLaunch> m_launches;
};

} // namespace ui
