// Renders the documentation's picture of the recovery window with a valid MAC address typed
// and static settings entered, so that the green lamp and the unlocked fields show. Run it
// under a real X server or xvfb-run, so the picture shows the platform's own style and fonts:
//   xvfb-run -a build/ethconfig/ethconfig_screenshots docs
#include "restore_by_mac.h"

#include "ui/ipv4_field.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ethconfig"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: ethconfig_screenshots FOLDER\n");
        return 2;
    }
    RestoreByMAC dialog;
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) {
        std::fprintf(stderr, "ethconfig_screenshots: the window was never shown\n");
        return 1;
    }
    QTest::keyClicks(dialog.control<QLineEdit>(1016), "02-56-48-30-12-34");
    dialog.ValidateMacText();  // rather than wait for its timer, so that the box below takes the click
    QTest::mouseClick(dialog.control<QCheckBox>(1020), Qt::LeftButton);
    dialog.control<ui::Ipv4Field>(1017)->setAddress({192, 168, 1, 40});
    dialog.control<ui::Ipv4Field>(1018)->setAddress({255, 255, 255, 0});
    dialog.control<ui::Ipv4Field>(1019)->setAddress({192, 168, 1, 1});
    QTest::qWait(300);  // a tick of the MAC check, and the window system's last repaint
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("ethconfig-module-reset.png"));
    if (!dialog.grab().save(path)) {
        std::fprintf(stderr, "ethconfig_screenshots: cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    return 0;
}
