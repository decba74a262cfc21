// Renders the pictures of the README: the Host tab with the demo line open, and the Module
// Configuration tab after the demo's slave 1 was read. Run it under a real X server or
// xvfb-run, so the pictures show the platform's own style and fonts:
//   xvfb-run -a build/tessaro/tessaro_screenshots docs
#include "demo_modules.h"
#include "tab_page0.h"
#include "tab_page2.h"
#include "tessaro_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

void pick(QComboBox& list, const QString& text)
{
    const int index = list.findText(text);
    list.setCurrentIndex(index);
    emit list.activated(index);
}

bool save(CTessaroDlg& window, const QDir& directory, const char* name)
{
    QTest::qWait(200);  // let the window system settle the last repaint
    const QString path = directory.filePath(QString::fromLatin1(name));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "tessaro_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    if (argc != 2) {
        std::fputs("Usage: tessaro_screenshots DIRECTORY\n", stderr);
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));

    auto demo = DemoModules::start();
    if (!demo) {
        std::fprintf(stderr, "tessaro_screenshots: %s\n", demo.error().c_str());
        return 1;
    }
    CTessaroDlg window({demo.value()->linePath()});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    auto* host = qobject_cast<TabPage2*>(window.page(TAB_HOST));
    pick(*host->control<QComboBox>(TabPage2::kLinkListId), demo.value()->linePath());
    if (!save(window, directory, "tessaro-host-tab.png"))
        return 1;

    window.tabs()->setCurrentWidget(window.page(TAB_MODULE));
    auto* module = qobject_cast<TabPage0*>(window.page(TAB_MODULE));
    pick(*module->control<QComboBox>(TabPage0::kSlaveIdListId), QStringLiteral("1"));
    module->control<QPushButton>(TabPage0::kGetSettingsId)->click();
    return save(window, directory, "tessaro-module-tab.png") ? 0 : 1;
}
