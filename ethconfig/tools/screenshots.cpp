// Renders the documentation's picture of the wireless configuration dialog, opened on the demo's
// configurable wireless module with a key typed in. Run it under a real X server or xvfb-run,
// so the picture shows the platform's own style and fonts:
//   xvfb-run -a build/ethconfig/ethconfig_screenshots docs
#include "demo_modules.h"
#include "wireless_config.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

// The demo's wireless module on the loopback network.
constexpr const char* kDemoRadioMac = "02-56-48-10-00-07";

bool fail(const std::string& why)
{
    std::fprintf(stderr, "ethconfig_screenshots: %s\n", why.c_str());
    return false;
}

bool wirelessDialogPicture(const QDir& directory)
{
    auto demo = ethconfig::startDemoModules(0);
    if (!demo)
        return fail(demo.error());
    const corvex::EthernetService service{demo.value()->port(), std::chrono::milliseconds(300), true};
    QXE_HANDLE handle = nullptr;
    if (QXE_Initialize(&handle, service) != 0)
        return fail("no wireless handle");
    QXE_SearchForModules(handle);
    if (QXE_ModuleByMAC(handle, kDemoRadioMac) != 0) {
        QXE_Cleanup(handle);
        return fail("the demo's wireless module did not answer");
    }
    bool saved = false;
    {
        WirelessConfig dialog(handle);
        dialog.show();
        QTest::keyClicks(dialog.control<QLineEdit>(1027), "shown as dots");
        if (!QTest::qWaitForWindowExposed(&dialog))
            return fail("the dialog was never shown");
        QTest::qWait(100);  // the window system's last repaint
        const QString path = directory.filePath(QStringLiteral("ethconfig-wireless-dialog.png"));
        saved = dialog.grab().save(path) || fail("cannot write " + path.toStdString());
        if (saved)
            std::printf("%s\n", qPrintable(path));
    }
    QXE_Cleanup(handle);
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ethconfig"));
    if (argc != 2) {
        std::fputs("Usage: ethconfig_screenshots DIRECTORY\n", stderr);
        return 2;
    }
    return wirelessDialogPicture(QDir(QString::fromLocal8Bit(argv[1]))) ? 0 : 1;
}
