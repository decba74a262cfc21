// Renders the documentation's pictures of ethconfig's dialogs: the wireless configuration dialog
// opened on the demo's configurable wireless module with a key typed in, and the recovery window
// with a valid MAC address typed and static settings entered, so that the green lamp and the
// unlocked fields show. Run it under a real X server or xvfb-run, so the pictures show the
// platform's own style and fonts:
//   xvfb-run -a build/bin/ethconfig_screenshots docs
#include "demo_modules.h"
#include "restore_by_mac.h"
#include "wireless_config.h"

#include "ui/ipv4_field.h"

#include <QApplication>
#include <QCheckBox>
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

bool save(QWidget& dialog, const QDir& directory, const char* name)
{
    QTest::qWait(300);  // a tick of the dialog's timers, and the window system's last repaint
    const QString path = directory.filePath(QString::fromLatin1(name));
    if (!dialog.grab().save(path))
        return fail("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
    return true;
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
        saved = QTest::qWaitForWindowExposed(&dialog) ? save(dialog, directory, "ethconfig-wireless-dialog.png")
                                                      : fail("the wireless dialog was never shown");
    }
    QXE_Cleanup(handle);
    return saved;
}

bool recoveryDialogPicture(const QDir& directory)
{
    RestoreByMAC dialog;
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return fail("the recovery window was never shown");
    QTest::keyClicks(dialog.control<QLineEdit>(1016), "02-56-48-30-12-34");
    dialog.ValidateMacText();  // rather than wait for its timer, so that the box below takes the click
    QTest::mouseClick(dialog.control<QCheckBox>(1020), Qt::LeftButton);
    dialog.control<ui::Ipv4Field>(1017)->setAddress({192, 168, 1, 40});
    dialog.control<ui::Ipv4Field>(1018)->setAddress({255, 255, 255, 0});
    dialog.control<ui::Ipv4Field>(1019)->setAddress({192, 168, 1, 1});
    return save(dialog, directory, "ethconfig-module-reset.png");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ethconfig"));
    if (argc != 2) {
        std::fputs("Usage: ethconfig_screenshots FOLDER\n", stderr);
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    const bool wireless = wirelessDialogPicture(directory);
    const bool recovery = recoveryDialogPicture(directory);
    return wireless && recovery ? 0 : 1;
}
