// Renders the picture of the Digital IO tab for the documentation: a simulated 421 with
// some inputs high and one relay switched on, so lamps show both on and off. Run it under
// a real X server or xvfb-run, so the picture shows the platform's own style and fonts:
//   xvfb-run -a build/tessaro/tessaro_digital_screenshot docs
#include "bank.h"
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

namespace {

constexpr uint16_t kModel = 421;
constexpr uint8_t kSlaveId = 1;
constexpr int kInputsHigh[] = {1, 2, 5, 8};

void pick(QComboBox& list, const QString& text)
{
    const int index = list.findText(text);
    list.setCurrentIndex(index);
    emit list.activated(index);
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "tessaro_digital_screenshot: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    if (argc != 2) {
        std::fputs("Usage: tessaro_digital_screenshot DIRECTORY\n", stderr);
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));

    velkorsim::Simulator simulator;
    auto line = simulator.openLine();
    if (!line)
        return fail(line.error());
    auto module = simulator.addModule(*line, kModel, {.slaveId = kSlaveId});
    if (!module)
        return fail(module.error());
    for (int input : kInputsHigh)
        simulator.setInputPin(*module, input, true);
    if (!simulator.start())
        return fail("the simulator does not start");

    const QString linePath = QString::fromStdString(*simulator.linePath(*line));
    CTessaroDlg window({linePath});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return fail("the window was never shown");

    auto* host = qobject_cast<TabPage2*>(window.page(TAB_HOST));
    pick(*host->control<QComboBox>(TabPage2::kLinkListId), linePath);
    auto* moduleTab = qobject_cast<TabPage0*>(window.page(TAB_MODULE));
    window.tabs()->setCurrentWidget(moduleTab);
    pick(*moduleTab->control<QComboBox>(TabPage0::kSlaveIdListId), QString::number(kSlaveId));
    moduleTab->control<QPushButton>(TabPage0::kGetSettingsId)->click();

    auto* digital = qobject_cast<TabPage1*>(window.page(TAB_DIGITAL_IO));
    if (digital == nullptr)
        return fail("the module has no Digital IO tab");
    window.tabs()->setCurrentWidget(digital);
    Bank* relays = digital->slotPanel(1);
    if (relays == nullptr)
        return fail("the relay bank is not shown");
    relays->control<QPushButton>(OutputPanel::kFirstButtonId + 1)->click();

    QTest::qWait(2 * TabPage1::kPollPeriod.count());  // a poll, and the window system's last repaint
    const QString path = directory.filePath(QStringLiteral("tessaro-digital-io-tab.png"));
    if (!window.grab().save(path))
        return fail("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
    return 0;
}
