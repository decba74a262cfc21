// Renders the documentation's pictures of the program: the Host tab with the demo line
// open, "Find Modules" after it found the demo's moved module, the Module Configuration tab
// after the demo's slave 1 was read, and the Digital IO tab of a simulated 421 with some
// inputs high and one relay switched on, so lamps show both on and off, and
// the Bus Monitor with that tab's polls and the relay's write; the A/D Inputs tab of
// a 470 with readings in several ranges, and its D/A Outputs tab with the A/D - D/A diagnostic
// utility after a passing run; the Advanced tab of a 410 with the demo's firmware file chosen,
// and the updater's window once that file has been flashed into the module; the Trend window
// with two of the demo's moving points. Run it under a
// real X server or xvfb-run, so the pictures show the platform's own style and fonts:
//   xvfb-run -a build/bin/tessaro_screenshots docs
#include "adda_diag.h"
#include "advanced.h"
#include "bank.h"
#include "bus_monitor.h"
#include "demo_modules.h"
#include "find_modules_dlg.h"
#include "output_panel.h"
#include "tab_page0.h"
#include "tab_page1.h"
#include "tab_page2.h"
#include "tab_page4.h"
#include "tab_page5.h"
#include "tessaro_dlg.h"
#include "trend_window.h"
#include "updater_window.h"

#include <ui/message_service.h>

#include <velkorsim/simulator.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <string>

namespace {

constexpr uint8_t kSlaveId = 1;
constexpr uint16_t kDigitalModel = 421;
constexpr int kInputsHigh[] = {1, 2, 5, 8};
constexpr uint16_t kAnalogModel = 470;
constexpr uint16_t kReadings[8] = {0x0800, 0x0C3A, 0x0F00, 0x0400, 0x0155, 0x0A00, 0x0600, 0x0FFF};
constexpr std::pair<size_t, const char*> kRangeChoices[] = {{2, "+/- 10 Volts"}, {3, "0 to 10 Volts"}, {5, "+/- 5 Volts"}};
constexpr uint16_t kAdvancedModel = 410;
constexpr int kUpdaterTimeoutMs = 60000;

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
    window.session().worker().settle();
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

// A search of the demo line at its two rates, with the moved module chosen in the list.
bool findModulesPicture(CTessaroDlg& window, const QDir& directory)
{
    constexpr uint8_t kLastSlaveId = 45;
    auto* host = qobject_cast<TabPage2*>(window.page(TAB_HOST));
    host->control<QPushButton>(TabPage2::kFindModulesId)->click();
    auto* dialog = host->findChild<CFindModulesDlg*>();
    if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog))
        return fail("Find Modules did not open");
    auto* rates = dialog->control<QListWidget>(CFindModulesDlg::kRateListId);
    for (int row = 0; row < rates->count(); ++row) {
        const uint32_t rate = rates->item(row)->text().toUInt();
        rates->item(row)->setCheckState(rate == 9600 || rate == 19200 ? Qt::Checked : Qt::Unchecked);
    }
    dialog->control<QLineEdit>(CFindModulesDlg::kLastIdEditId)->setText(QString::number(kLastSlaveId));
    dialog->control<QPushButton>(CFindModulesDlg::kStartId)->click();
    if (!QTest::qWaitFor([dialog] { return !dialog->sweeping(); }, 120'000))
        return fail("the search did not end");
    auto* found = dialog->control<QTreeWidget>(CFindModulesDlg::kFoundListId);
    const QList<QTreeWidgetItem*> moved = found->findItems(QStringLiteral("42"), Qt::MatchExactly, 0);
    if (moved.isEmpty())
        return fail("the search did not find the moved module");
    found->setCurrentItem(moved.front());
    QTest::qWait(100);
    const QString path = directory.filePath(QStringLiteral("tessaro-find-modules.png"));
    if (!dialog->grab().save(path))
        return fail("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
    dialog->reject();
    return true;
}

// The Trend window with the demo 470's climbing A/D channel 1 and the switching input 1 of
// the demo's 420, sampled by the Digital IO tab's polls for half a minute.
bool trendPicture(CTessaroDlg& window, const QDir& directory)
{
    constexpr int kAnalogSlave = 5;
    constexpr int kDigitalSlave = 2;
    constexpr int kSampledMs = 30000;
    window.OnTrend();
    CTrendWindow* trend = window.trendWindow();
    if (trend == nullptr || !QTest::qWaitForWindowExposed(trend))
        return fail("the Trend window was never shown");
    const std::string link = window.session().linkAddress().toStdString();
    const tessaro::TrendPointKey climbing{link, kAnalogSlave, kAnalogModel, "ad1"};
    const tessaro::TrendPointKey switching{link, kDigitalSlave, 420, "di1"};
    readModule(window, kAnalogSlave);
    if (!QTest::qWaitFor([&] { return trend->samples(climbing) != nullptr; }, 10000))
        return fail("the Trend window does not offer the 470's A/D channel 1");
    trend->choosePoint(climbing, true);
    readModule(window, kDigitalSlave);
    if (!QTest::qWaitFor([&] { return trend->samples(switching) != nullptr; }, 10000))
        return fail("the Trend window does not offer the 420's input 1");
    trend->choosePoint(switching, true);
    window.tabs()->setCurrentWidget(window.page(TAB_DIGITAL_IO));
    QTest::qWait(kSampledMs);
    const QString path = directory.filePath(QStringLiteral("tessaro-trend.png"));
    if (!trend->grab().save(path))
        return fail("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
    trend->close();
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
    if (!save(window, directory, "tessaro-host-tab.png") || !findModulesPicture(window, directory))
        return false;
    readModule(window, 1);
    return save(window, directory, "tessaro-module-tab.png") && trendPicture(window, directory);
}

// A window of its own reading one simulated module at slave ID 1 of a line; `prepare` sets
// the module's pins and readings before the window reads it.
struct OneModule {
    velkorsim::Simulator simulator;
    std::unique_ptr<CTessaroDlg> window;
};

bool openOneModule(OneModule& opened, uint16_t model,
                   const std::function<void(velkorsim::Simulator&, velkorsim::ModuleId)>& prepare)
{
    velkorsim::Simulator& simulator = opened.simulator;
    auto line = simulator.openLine();
    if (!line)
        return fail(line.error());
    auto module = simulator.addModule(*line, model, {.slaveId = kSlaveId});
    if (!module)
        return fail(module.error());
    prepare(simulator, *module);
    if (!simulator.start())
        return fail("the simulator does not start");

    const QString linePath = QString::fromStdString(*simulator.linePath(*line));
    opened.window = std::make_unique<CTessaroDlg>(QStringList{linePath});
    if (!showWindow(*opened.window))
        return false;
    chooseLine(*opened.window, linePath);
    readModule(*opened.window, kSlaveId);
    return true;
}

bool digitalIoPicture(const QDir& directory)
{
    OneModule opened;
    if (!openOneModule(opened, kDigitalModel, [](velkorsim::Simulator& simulator, velkorsim::ModuleId module) {
            for (int input : kInputsHigh)
                simulator.setInputPin(module, input, true);
        }))
        return false;
    CTessaroDlg& window = *opened.window;
    auto* digital = qobject_cast<TabPage1*>(window.page(TAB_DIGITAL_IO));
    if (digital == nullptr)
        return fail("the module has no Digital IO tab");
    window.OnBusMonitor();
    window.tabs()->setCurrentWidget(digital);
    window.session().worker().settle();
    Bank* relays = digital->slotPanel(1);
    if (relays == nullptr)
        return fail("the relay bank is not shown");
    relays->control<QPushButton>(OutputPanel::kFirstButtonId + 1)->click();
    window.session().worker().settle();
    if (!save(window, directory, "tessaro-digital-io-tab.png"))
        return false;
    CBusMonitor* monitor = window.busMonitor();
    if (monitor == nullptr)
        return fail("the Bus Monitor did not open");
    QTest::qWait(600);  // a few more polls, and the window's refresh
    const QString path = directory.filePath(QStringLiteral("tessaro-bus-monitor.png"));
    if (!monitor->grab().save(path))
        return fail("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool analogInputsPicture(const QDir& directory)
{
    OneModule opened;
    if (!openOneModule(opened, kAnalogModel, [](velkorsim::Simulator& simulator, velkorsim::ModuleId module) {
            for (int channel = 1; channel <= 8; ++channel)
                simulator.setAnalogInput(module, channel, kReadings[channel - 1]);
        }))
        return false;
    CTessaroDlg& window = *opened.window;
    auto* analog = qobject_cast<TabPage4*>(window.page(TAB_AD_INPUTS));
    if (analog == nullptr)
        return fail("the module has no A/D Inputs tab");
    window.tabs()->setCurrentWidget(analog);
    window.session().worker().settle();
    for (const auto& [slot, range] : kRangeChoices)
        pick(*analog->control<QComboBox>(TabPage4::kRangeListIds[slot]), QString::fromLatin1(range));
    window.session().worker().settle();
    // Two refreshes: the last range choice shows in the next one.
    QTest::qWait(2 * TabPage4::kPollPeriod.count());
    return save(window, directory, "tessaro-ad-inputs-tab.png");
}

// Typed volts on each D/A channel (0 to 5 V and 0 to 10 V), applied as Enter does.
constexpr std::pair<size_t, const char*> kTypedVolts[] = {{0, "2.5"}, {1, "7.5"}};

bool daOutputsPictures(const QDir& directory)
{
    OneModule opened;
    if (!openOneModule(opened, kAnalogModel, [](velkorsim::Simulator& simulator, velkorsim::ModuleId module) {
            simulator.setDaConfiguration(module, 0, 0, 2);
        }))
        return false;
    CTessaroDlg& window = *opened.window;
    auto* da = qobject_cast<TabPage5*>(window.page(TAB_DA_OUTPUTS));
    if (da == nullptr)
        return fail("the module has no D/A Outputs tab");
    window.tabs()->setCurrentWidget(da);
    window.session().worker().settle();
    for (const auto& [channel, volts] : kTypedVolts) {
        auto* field = da->control<QLineEdit>(TabPage5::kValueIds[channel]);
        field->setText(QString::fromLatin1(volts));
        field->setModified(true);  // as typing leaves it: the page applies only what was typed
        da->ApplyTypedValue(static_cast<int>(channel));
    }
    window.session().worker().settle();
    if (!save(window, directory, "tessaro-da-outputs-tab.png"))
        return false;

    da->control<QPushButton>(TabPage5::kDiagnosticsId)->click();
    auto* utility = da->findChild<ADDADiag*>();
    if (utility == nullptr || !QTest::qWaitForWindowExposed(utility))
        return fail("the diagnostic utility was never shown");
    utility->control<QPushButton>(ADDADiag::kStartId)->click();
    if (!QTest::qWaitFor([utility] { return !utility->running(); }, 30000))
        return fail("the diagnostic utility's test did not end");
    QTest::qWait(100);  // the window system's last repaint
    const QString path = directory.filePath(QStringLiteral("tessaro-diagnostic-utility.png"));
    if (!utility->grab().save(path))
        return fail("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool advancedPictures(const QDir& directory)
{
    QTemporaryDir folder;
    const QString firmware = folder.filePath(QStringLiteral("demo_firmware.hex"));
    if (!QFile::copy(QStringLiteral(DEMO_FIRMWARE_PATH), firmware))
        return fail("cannot copy the demo firmware file");

    OneModule opened;
    if (!openOneModule(opened, kAdvancedModel, [](velkorsim::Simulator&, velkorsim::ModuleId) {}))
        return false;
    CTessaroDlg& window = *opened.window;
    auto* advanced = qobject_cast<Advanced*>(window.page(TAB_ADVANCED));
    if (advanced == nullptr)
        return fail("the module has no Advanced tab");
    window.tabs()->setCurrentWidget(advanced);
    window.session().worker().settle();
    advanced->control<QLineEdit>(Advanced::kFirmwarePathId)->setText(firmware);
    if (!save(window, directory, "tessaro-advanced-tab.png"))
        return false;

    ui::MessageRecorder answers;
    answers.scriptAnswer(ui::MessageAnswer::Yes);
    advanced->control<QPushButton>(Advanced::kFlashId)->click();
    window.session().worker().settle();
    UpdaterWindow* updater = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(UpdaterWindow::kObjectName))
            updater = qobject_cast<UpdaterWindow*>(widget);
    if (updater == nullptr)
        return fail("the updater's window did not open");
    QSignalSpy finished(updater, &UpdaterWindow::updaterFinished);
    if (!finished.wait(kUpdaterTimeoutMs))
        return fail("the updater did not finish");
    QTest::qWait(200);
    const QString path = directory.filePath(QStringLiteral("tessaro-updater-window.png"));
    if (!updater->grab().save(path))
        return fail("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
    delete updater;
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
    const bool made = demoPictures(directory) && digitalIoPicture(directory) && analogInputsPicture(directory)
        && daOutputsPictures(directory) && advancedPictures(directory);
    return made ? 0 : 1;
}
