/*
 * Gives windows real input by running xdotool, and reports whether that worked. click, activate
 * and pressKeys each put together a command line for the local xdotool function, which handles
 * Qt's events until the tool ends. whyNotUnderWindowManager tells beforehand whether the
 * surroundings allow it.
 */
#include "window_manager_testing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <chrono>

namespace wmtest {

namespace {

using namespace std::chrono_literals;

// Runs xdotool with `arguments` while the window keeps handling its events (the window
// manager may ask it something while xdotool waits for it), then lets Qt take in what the
// X server has sent meanwhile.
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    // Lets xdotool's own error messages appear in the test program's output.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted())
        return false;
    // A --sync command may wait for something that never happens, so it gets ten seconds at most.
    const QDeadlineTimer deadline(10s);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished();
        return false;
    }
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    // After a crash the exit code means nothing, so the exit status has to be right as well.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString windowId(const QWidget& widget)
{
    // The window manager deals with top-level windows, so the id is that of the window around the
    // widget.
    return QString::number(widget.window()->winId());
}

} // namespace

std::optional<std::string> whyNotUnderWindowManager()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("VARNHOLT_WINDOW_MANAGER"))
        return "needs a window manager: run the program through ui/testing/run_with_window_manager";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return "needs xdotool for real key presses and clicks (tools/setup installs it)";
    return std::nullopt;
}

bool click(const QWidget& widget, std::optional<QPoint> at)
{
    // xdotool needs screen coordinates: (5, 5) in a widget whose corner is at (100, 200) becomes
    // (105, 205).
    const QPoint global = widget.mapToGlobal(at.value_or(widget.rect().center()));
    // --sync holds the click back until the pointer has moved, and a failed move sends no click.
    return xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())})
        && xdotool({"click", "1"});
}

bool activate(const QWidget& widget)
{
    return xdotool({"windowactivate", "--sync", windowId(widget)});
}

bool pressKeys(const QWidget& widget, const QString& keys)
{
    // The keys go to whichever window has the focus, so none are sent when activation fails.
    return activate(widget) && xdotool({"key", "--clearmodifiers", keys});
}

} // namespace wmtest
