/*
 * Starts a program that runs on independently, through the installed ProcessService or else
 * QProcess, and returns success or an error text. An empty program name is refused before either
 * is asked. ProcessRecorder starts nothing: it notes the launch and reports success unless a
 * failure is queued.
 */
#include "ui/process_service.h"

#include <QProcess>

namespace ui {

namespace {

StartResult startDetached(const ProgramLaunch& launch)
{
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    // Success means only that the program started; how it ends is not known here.
    if (process.startDetached())
        return {true, {}};
    return {false, QStringLiteral("Could not start %1: %2").arg(launch.program, process.errorString())};
}

} // namespace

StartResult startProgram(const ProgramLaunch& launch)
{
    if (launch.program.isEmpty())
        return {false, QStringLiteral("No program was named to start.")};
    if (ProcessService* service = ServiceSlot<ProcessService>::installed())
        return service->start(launch);
    return startDetached(launch);
}

StartResult ProcessRecorder::start(const ProgramLaunch& launch)
{
    m_launches.push_back(launch);
    if (m_failures.empty())
        return {true, {}};
    QString error = std::move(m_failures.front());
    m_failures.pop_front();
    return {false, std::move(error)};
}

} // namespace ui
