// Renders the documentation's pictures of the program: the Host tab with the demo line
// open, the Module Configuration tab after the demo's slave 1 was read, and the Digital IO
// tab of a simulated 421 with some inputs high and one relay switched on, so lamps show
// both on and off. Run it under a real X server or xvfb-run, so the pictures show the
// platform's own style and fonts:
//   xvfb-run -a build/bin/tessaro_screenshots docs
#include "bank.h"
#include "demo_modules.h"
#include "output_panel.h"
#include "tab_page0.h"
#include "tab_page1.h"
#include "tab_page2.h"
#include "tessaro_dlg.h"

#include <velkorsim/simulator.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

constexpr uint16_t kDigitalModel = 421;
constexpr uint8_t kDigitalSlaveId = 1;
constexpr int kInputsHigh[] = {1, 2, 5, 8};

bool fail(const std::string& why)
{
    std::fprintf(stderr, "tessaro_screenshots: %s\n", why.c_str());
    return false;
}

void pick(QComboBox& list, const QString& text)
{
    const int index = list.findText(text);
    list.setCurrentIndex(index);
    emit list.activated(index);
}

bool showWindow(CTessaroDlg& window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window) || fail("the window was never shown");
}

void chooseLine(CTessaroDlg& window, const QString& linePath)
{
    auto* host = qobject_cast<TabPage2*>(window.page(TAB_HOST));
    pick(*host->control<QComboBox>(TabPage2::kLinkListId), linePath);
}

// Identifies the module at `slaveId` on the Module Configuration tab, which adds its tabs.
void readModule(CTessaroDlg& window, int slaveId)
{
    auto* module = qobject_cast<TabPage0*>(window.page(TAB_MODULE));
    window.tabs()->setCurrentWidget(module);
    pick(*module->control<QComboBox>(TabPage0::kSlaveIdListId), QString::number(slaveId));
    module->control<QPushButton>(TabPage0::kGetSettingsId)->click();
    window.link().settle();
}

bool save(CTessaroDlg& window, const QDir& directory, const char* name)
{
    // A poll of the Digital IO tab, and the window system's last repaint.
    QTest::qWait(2 * TabPage1::kPollPeriod.count());
    const QString path = directory.filePath(QString::fromLatin1(name));
    if (!window.grab().save(path))
        return fail("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool demoPictures(const QDir& directory)
{
    auto demo = DemoModules::start();
    if (!demo)
        return fail(demo.error());
    CTessaroDlg window({demo.value()->linePath()});
    if (!showWindow(window))
        return false;
    chooseLine(window, demo.value()->linePath());
    if (!save(window, directory, "tessaro-host-tab.png"))
        return false;
    readModule(window, 1);
    return save(window, directory, "tessaro-module-tab.png");
}

bool digitalIoPicture(const QDir& directory)
{
    velkorsim::Simulator simulator;
    auto line = simulator.openLine();
    if (!line)
        return fail(line.error());
    auto module = simulator.addModule(*line, kDigitalModel, {.slaveId = kDigitalSlaveId});
    if (!module)
        return fail(module.error());
    for (int input : kInputsHigh)
        simulator.setInputPin(*module, input, true);
    if (!simulator.start())
        return fail("the simulator does not start");

    const QString linePath = QString::fromStdString(*simulator.linePath(*line));
    CTessaroDlg window({linePath});
    if (!showWindow(window))
        return false;
    chooseLine(window, linePath);
    readModule(window, kDigitalSlaveId);

    auto* digital = qobject_cast<TabPage1*>(window.page(TAB_DIGITAL_IO));
    if (digital == nullptr)
        return fail("the module has no Digital IO tab");
    window.tabs()->setCurrentWidget(digital);
    window.link().settle();
    Bank* relays = digital->slotPanel(1);
    if (relays == nullptr)
        return fail("the relay bank is not shown");
    relays->control<QPushButton>(OutputPanel::kFirstButtonId + 1)->click();
    window.link().settle();
    return save(window, directory, "tessaro-digital-io-tab.png");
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
    return demoPictures(directory) && digitalIoPicture(directory) ? 0 : 1;
}
