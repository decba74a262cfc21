// `tessaro --demo` and the command line.
#include "demo_modules.h"
#include "adda_diag.h"
#include "tab_page4.h"
#include "tab_page5.h"
#include "tessaro_app.h"
#include "window_fixture.h"

#include <ui/label.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <regex>

namespace {

// Opens the demo line and reads its module at `slaveId` (the list's entries count from 1).
void readDemoModule(CTessaroDlg& window, const DemoModules& demo, int slaveId)
{
    auto* host = qobject_cast<TabPage2*>(window.page(TAB_HOST));
    auto* links = host->control<QComboBox>(TabPage2::kLinkListId);
    const int line = links->findText(demo.linePath());
    // findText gives -1 when the line is missing, so this one check covers both a missing line and
    // a match among the entries that come before the serial ones.
    ASSERT_GE(line, TabPage2::kFirstSerialEntry);
    links->setCurrentIndex(line);
    // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the
    // signal is sent by hand to make the page act on the choice.
    emit links->activated(line);

    window.tabs()->setCurrentWidget(window.page(TAB_MODULE));
    auto* module = qobject_cast<TabPage0*>(window.page(TAB_MODULE));
    ASSERT_NE(module, nullptr);
    auto* slaveIds = module->control<QComboBox>(TabPage0::kSlaveIdListId);
    slaveIds->setCurrentIndex(slaveId - 1);
    emit slaveIds->activated(slaveId - 1);
    module->control<QAbstractButton>(TabPage0::kGetSettingsId)->click();
    // Waits until the worker has finished the read. A failed ASSERT ends only this helper, not the
    // test that called it, so callers still check the pages they go on to use.
    ASSERT_TRUE(window.session().worker().settle());
}

TEST(CommandLine, KnowsDemoAndHelpAndRefusesAnythingElse)
{
    const char* demo[] = {"tessaro", "--demo"};
    // The count is passed separately and includes the program's name, as with main(). Help is
    // accepted next to --demo, while a misspelt option comes back quoted in the error.
    EXPECT_TRUE(parseTessaroOptions(2, demo).demo);
    EXPECT_TRUE(parseTessaroOptions(2, demo).error.empty());

    const char* help[] = {"tessaro", "--demo", "-h"};
    EXPECT_TRUE(parseTessaroOptions(3, help).help);

    const char* unknown[] = {"tessaro", "--dmeo"};
    EXPECT_EQ(parseTessaroOptions(2, unknown).error, "unknown option \"--dmeo\"");
}

TEST(DemoMode, TheDemoLineIsOfferedAndItsSlave1IsAVelkor410)
{
    // Declared before the demo and the window, so it is destroyed last and records any message
    // shown during the whole test.
    ui::MessageRecorder messages;
    // The demo stands before the window for the same reason: its simulated line must outlast the
    // window that has it open.
    auto demo = DemoModules::start();
    ASSERT_TRUE(demo) << demo.error();
    EXPECT_NE(demo.value()->summary().find("model 110, slave ID 10"), std::string::npos);
    EXPECT_NE(demo.value()->summary().find("model 420, slave ID 42, 19200 baud, even parity"), std::string::npos)
        << "a module for Find Modules to find";

    CTessaroDlg window({demo.value()->linePath()});
    readDemoModule(window, *demo.value(), 1);
    auto* module = qobject_cast<TabPage0*>(window.page(TAB_MODULE));
    EXPECT_EQ(module->control<ui::CLabel>(TabPage0::kNameId)->text(), "Velkor 410M");
    EXPECT_EQ(module->control<ui::CLabel>(TabPage0::kInterfaceId)->text(), "RS-485 (Modbus RTU)");
    // The digital page is there once the module has been read.
    EXPECT_NE(window.page(TAB_DIGITAL_IO), nullptr);
    EXPECT_TRUE(messages.shown().empty());
}

TEST(DemoMode, TheAnalogModulesFirstChannelMovesWhileTheTabIsShown)
{
    ui::MessageRecorder messages;
    auto demo = DemoModules::start();
    ASSERT_TRUE(demo) << demo.error();
    CTessaroDlg window({demo.value()->linePath()});
    window.show();
    readDemoModule(window, *demo.value(), 5);  // the 470
    auto* analog = qobject_cast<TabPage4*>(window.page(TAB_AD_INPUTS));
    ASSERT_NE(analog, nullptr);
    window.tabs()->setCurrentWidget(analog);
    auto* channel1 = analog->control<QLabel>(TabPage4::kValueIds[0]);
    // A text ending in " V" shows that a first reading has arrived. Without this wait, the
    // comparison below could take a placeholder turning into a reading for a moving input.
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel1->text().endsWith(" V"); }, 5000));
    const QString first = channel1->text();
    // The test does nothing more here: the page has to fetch new readings by itself, and the
    // simulated input has to move, within 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return channel1->text() != first; }, 5000))
        << first.toStdString();
}

// The utility runs on the demo's 470 as a newcomer would, until velkorsim ctl makes the
// module's ground reference stray.
TEST(DemoMode, TheDiagnosticsPassUntilTheControlSocketMakesTheModuleStray)
{
    ui::MessageRecorder messages;
    auto demo = DemoModules::start();
    ASSERT_TRUE(demo) << demo.error();
    const std::string control = demo.value()->controlPath();
    ASSERT_FALSE(control.empty());
    EXPECT_NE(demo.value()->summary().find(control), std::string::npos);

    CTessaroDlg window({demo.value()->linePath()});
    window.show();
    readDemoModule(window, *demo.value(), 5);  // the 470
    auto* da = qobject_cast<TabPage5*>(window.page(TAB_DA_OUTPUTS));
    ASSERT_NE(da, nullptr);
    window.tabs()->setCurrentWidget(da);
    // Showing the D/A page writes to both outputs, so those writes are finished before the utility
    // starts its own work on the module.
    ASSERT_TRUE(window.session().worker().settle());

    // Runs the utility once from its button and returns the text it ends with. EXPECT is used
    // because an ASSERT cannot return from a lambda that yields a string; an empty result then
    // fails the caller's check.
    const auto runUtility = [&] {
        da->control<QAbstractButton>(TabPage5::kDiagnosticsId)->click();
        // The utility is found as a child of the page, so the one from an earlier run must be gone
        // by now; otherwise the search could return that one.
        auto* utility = da->findChild<ADDADiag*>();
        EXPECT_NE(utility, nullptr);
        if (utility == nullptr)
            return std::string();
        utility->control<QAbstractButton>(ADDADiag::kStartId)->click();
        // qWaitFor keeps the event loop running, which the utility needs to get on with its run;
        // it may take up to 30 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !utility->running(); }, 30000));
        const std::string results = utility->control<QLabel>(ADDADiag::kResultsId)->text().toStdString();
        utility->close();
        // The results were copied out above, before the label goes away with its window. Deleting
        // at once, not later from the event loop, lets the second run find a fresh utility.
        delete utility;
        return results;
    };
    EXPECT_TRUE(runUtility().ends_with("A/D & D/A converters are within tolerance.\n"));

    auto listed = velkorsim::sendControlRequest(control, R"({"cmd": "list"})");
    ASSERT_TRUE(listed) << listed.error();
    std::smatch entry;
    // The control socket addresses a module by the simulator's own number, not by its slave ID, so
    // that number is picked out of the list. The match points into the listed text, which must
    // stay alive until entry[1] is read below.
    ASSERT_TRUE(std::regex_search(*listed, entry, std::regex(R"("module": (\d+), "model": 470, "slave_id": 5,)")))
        << *listed;
    // A raw offset of 50 is enough to push the ground reading out of tolerance, and the second run
    // must start its report with that error.
    auto strayed = velkorsim::sendControlRequest(
        control, R"({"cmd": "set_ground_offset", "module": )" + entry[1].str() + R"(, "raw": 50})");
    ASSERT_TRUE(strayed && *strayed == R"({"ok": true})") << (strayed ? *strayed : strayed.error());
    EXPECT_TRUE(runUtility().starts_with("ERROR:  Ground offset is outside tolerance."));
}

TEST(DemoMode, TheTcpModuleIsListedUnderEthernetAndIsAnEthernetModel)
{
    ui::MessageRecorder messages;
    auto demo = DemoModules::start();
    ASSERT_TRUE(demo) << demo.error();
    const QStringList endpoints = demo.value()->tcpAddresses();
    ASSERT_EQ(endpoints.size(), 1);
    EXPECT_NE(demo.value()->summary().find("model 410 (Ethernet), unit 1"), std::string::npos);
    EXPECT_NE(demo.value()->summary().find("model 470 (a serial module behind a gateway), unit 2"), std::string::npos);

    CTessaroDlg window({demo.value()->linePath()}, endpoints);
    // Must be set before the Ethernet entry is activated, since choosing that entry is what brings
    // up the device list.
    window.m_ethernetSearch.loopbackOnly = true;  // as the demo's window searches
    window.show();
    auto* host = qobject_cast<TabPage2*>(window.page(TAB_HOST));
    auto* links = host->control<QComboBox>(TabPage2::kLinkListId);
    links->setCurrentIndex(TabPage2::kEthernetEntry);
    emit links->activated(TabPage2::kEthernetEntry);
    auto* devices = host->control<QListWidget>(TabPage2::kDeviceListId);
    const QList<QListWidgetItem*> listed = devices->findItems(endpoints[0], Qt::MatchExactly);
    // The endpoint handed to the window must be listed exactly once; a second entry for the same
    // address would fail here.
    ASSERT_EQ(listed.size(), 1);
    // The device has to be selected before the read, as the module page reads over the link chosen
    // here.
    listed[0]->setSelected(true);

    auto* module = qobject_cast<TabPage0*>(window.page(TAB_MODULE));
    ASSERT_NE(module, nullptr);
    window.tabs()->setCurrentWidget(module);
    auto* slaveIds = module->control<QComboBox>(TabPage0::kSlaveIdListId);
    slaveIds->setCurrentIndex(0);
    emit slaveIds->activated(0);
    module->control<QAbstractButton>(TabPage0::kGetSettingsId)->click();
    ASSERT_TRUE(window.session().worker().settle());

    // The same model number reads "410M" on the serial line and "410E" over TCP, so the name shows
    // which kind of module answered.
    EXPECT_EQ(module->control<ui::CLabel>(TabPage0::kNameId)->text(), "Velkor 410E");
    EXPECT_EQ(module->control<ui::CLabel>(TabPage0::kInterfaceId)->text(), "Ethernet (Modbus TCP)");
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
