/*
 * Turns Qt's abort over a window that cannot be opened into a short explanation on stderr and exit
 * status 1. While a guard is active, its handler holds back the platform plugin's messages, keeps
 * the first as the cause to report, and passes other non-fatal ones to the handler it replaced.
 */
#include <ui/display_guard.h>

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace ui {
namespace {

const char* g_program = nullptr;
QtMessageHandler g_previousHandler = nullptr;
// The platform plugin's own words ("could not connect to display :7") come as a warning
// before the fatal message; they name the cause better than the fatal text does.
std::string g_platformWarning;

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Six characters are compared, so subcategories such as "qt.qpa.xcb" match too.
    const bool fromPlatform = context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (type == QtFatalMsg) {
        const auto isSet = [](const char* name) {
            const char* value = std::getenv(name);
            return value != nullptr && *value != '\0';
        };
        std::string cause = g_platformWarning.empty() ? message.section('\n', 0, 0).toStdString() : g_platformWarning;
        // A variable set to an empty string counts as unset.
        if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM"))
            cause = "DISPLAY is not set";
        std::fprintf(stderr,
                     "%s: cannot open a window (%s).\n"
                     "Run it from a desktop session, or in a virtual display: xvfb-run -a %s\n",
                     g_program, cause.c_str(), g_program);
        // Returning would let Qt abort; _exit ends the process without running destructors or
        // atexit handlers.
        _exit(1);
    }
    if (fromPlatform && type != QtDebugMsg) {
        if (g_platformWarning.empty()) g_platformWarning = message.toStdString();
        return;
    }
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

DisplayGuard::DisplayGuard(const char* program)
{
    // Only the pointer is kept, so the string must outlive the guard.
    g_program = program;
    g_platformWarning.clear();
    g_previousHandler = qInstallMessageHandler(guardHandler);
}

DisplayGuard::~DisplayGuard() { dismiss(); }

void DisplayGuard::dismiss()
{
    // The destructor calls this again after an early dismissal, which must not reinstall the old
    // handler twice.
    if (!m_active) return;
    m_active = false;
    qInstallMessageHandler(g_previousHandler);
}

} // namespace ui
