// "Find Modules..." on the Host tab, worked as a user does, against modules moved to
// settings nobody wrote down.
#include "window_fixture.h"

#include "find_modules_dlg.h"

#include <corvex/port_settings.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace std::chrono_literals;

// Steps shared by the searches. The helpers type and click in the dialog's own controls, so what
// they set passes through the same checks as a user's input.
class FindModules : public TessaroWindow {
protected:
    // Opens the line, presses "Find Modules..." and gives back the dialog it shows.
    CFindModulesDlg& openDialog()
    {
        // The button stays disabled until a serial port is open, so the line comes first.
        openLine();
        selectTab(TAB_HOST);
        auto* button = host().control<QPushButton>(TabPage2::kFindModulesId);
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        // The click has to return with the dialog still open; a dialog run by exec() would hold
        // the test at the click until it was closed.
        auto* dialog = host().findChild<CFindModulesDlg*>();
        // The function returns a reference, so it has nothing to give back here, and a fatal
        // GoogleTest assertion cannot be used in a function that returns a value.
        if (dialog == nullptr)
            throw std::runtime_error("no Find Modules dialog");
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return *dialog;
    }

    // Leaves only these rates ticked, as a user unticks the others with the mouse or Space.
    static void keepRates(CFindModulesDlg& dialog, std::initializer_list<uint32_t> kept)
    {
        auto* rates = dialog.control<QListWidget>(CFindModulesDlg::kRateListId);
        for (int row = 0; row < rates->count(); ++row) {
            // Rates are compared as numbers. A rate in the kept list that the dialog does not
            // offer is passed over without a failure.
            const bool keep = std::ranges::find(kept, rates->item(row)->text().toUInt()) != kept.end();
            rates->item(row)->setCheckState(keep ? Qt::Checked : Qt::Unchecked);
        }
    }

    static void setIds(CFindModulesDlg& dialog, const QString& first, const QString& last)
    {
        for (auto [id, text] : {std::pair{CFindModulesDlg::kFirstIdEditId, first}, {CFindModulesDlg::kLastIdEditId, last}}) {
            auto* edit = dialog.control<QLineEdit>(id);
            // With the old text selected, the first key replaces it; otherwise the digits would be
            // added to the number already there.
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
    }

    static QString progressText(CFindModulesDlg& dialog)
    {
        return dialog.control<QLabel>(CFindModulesDlg::kProgressTextId)->text();
    }

    static void setTurnaround(CFindModulesDlg& dialog, const QString& milliseconds)
    {
        auto* edit = dialog.control<QLineEdit>(CFindModulesDlg::kTurnaroundEditId);
        edit->selectAll();
        QTest::keyClicks(edit, milliseconds);
    }

    // Starts the search and waits for its end; the slave IDs of the modules listed.
    static QStringList search(CFindModulesDlg& dialog)
    {
        QTest::mouseClick(dialog.control<QPushButton>(CFindModulesDlg::kStartId), Qt::LeftButton);
        // A search that does not end within the time marks the test as failed but still gives back
        // what was found so far.
        EXPECT_TRUE(waitUntil([&] { return !dialog.sweeping(); }, 60s));
        auto* found = dialog.control<QTreeWidget>(CFindModulesDlg::kFoundListId);
        QStringList ids;
        for (int row = 0; row < found->topLevelItemCount(); ++row)
            ids << found->topLevelItem(row)->text(0);
        // The IDs stand in the order of the rows, so comparing the list also checks the order in
        // which modules are shown.
        return ids;
    }
};

TEST_F(FindModules, TheButtonWaitsForAnOpenSerialPort)
{
    startWindow({});
    EXPECT_FALSE(host().control<QPushButton>(TabPage2::kFindModulesId)->isEnabled());
}

TEST_F(FindModules, FillsTheListAsModulesAnswerAndEnterOnOneSetsThePortAndReadsTheModule)
{
    // The two modules differ in rate and parity, so no single port setting reaches both. The
    // second one can be read later only if choosing it really changes the port.
    startWindow({{410, 1}, {420, 3, std::nullopt, 6 /* 19200 */, 2 /* even */}});
    CFindModulesDlg& dialog = openDialog();
    keepRates(dialog, {9600, 19200});
    setIds(dialog, "1", "5");
    QTest::mouseClick(dialog.control<QPushButton>(CFindModulesDlg::kStartId), Qt::LeftButton);
    // The search is still running when the click returns, which is what lets the window go on and
    // the Cancel button work.
    EXPECT_TRUE(dialog.sweeping());
    EXPECT_TRUE(dialog.control<QPushButton>(CFindModulesDlg::kCancelId)->isEnabled());
    EXPECT_FALSE(dialog.control<QPushButton>(CFindModulesDlg::kStartId)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return progressText(dialog).endsWith(" left"); }, 10s))
        << "the time left shows while the search runs; it showed " << progressText(dialog).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !dialog.sweeping(); }, 60s));

    auto* found = dialog.control<QTreeWidget>(CFindModulesDlg::kFoundListId);
    // The rows are used by index below, so a wrong count has to end the test here.
    ASSERT_EQ(found->topLevelItemCount(), 2);
    EXPECT_EQ(found->topLevelItem(1)->text(0), "3");
    EXPECT_EQ(found->topLevelItem(1)->text(1), "Velkor 420M");
    EXPECT_EQ(found->topLevelItem(1)->text(2), "19200");
    EXPECT_EQ(found->topLevelItem(1)->text(3), "EVEN");
    EXPECT_EQ(progressText(dialog), "2 modules found.");
    auto* bar = dialog.control<QProgressBar>(CFindModulesDlg::kProgressBarId);
    EXPECT_EQ(bar->value(), bar->maximum());

    found->setFocus();
    // Two presses end on the second and last row whether the list starts with no current row or
    // with its first.
    QTest::keyClick(found, Qt::Key_Down);
    QTest::keyClick(found, Qt::Key_Down);
    QTest::keyClick(found, Qt::Key_Return);
    settle();

    EXPECT_EQ(host().findChild<CFindModulesDlg*>(), nullptr) << "choosing a module closes the dialog";
    EXPECT_EQ(host().control<QComboBox>(TabPage2::kBaudRateListId)->currentText(), "19200");
    EXPECT_EQ(host().control<QComboBox>(TabPage2::kParityListId)->currentText(), "EVEN");
    // Asked of the open port itself; the lists above could show 19200 while the port still ran at
    // its old rate.
    EXPECT_EQ(corvex::portRate(window->session().link().getCommHandle()), 19200u);
    EXPECT_EQ(window->tabs()->currentWidget(), &module());
    EXPECT_EQ(module().control<QComboBox>(TabPage0::kSlaveIdListId)->currentText(), "3");
    EXPECT_EQ(window->session().slaveId(), 3);
    EXPECT_EQ(window->session().model(), 420);
}

// One module answers 700 ms late, one trickles its reply 40 ms a byte; the healthy ones
// around them are listed all the same. Whether the late one is listed itself is what
// "Replies within" says. The late reply is far beyond the default 20 ms, so a test program
// that a busy machine leaves waiting for some hundred milliseconds still finds it late.
TEST_F(FindModules, SlowModulesHideNoOtherAndTheReplyTimeDecidesWhetherTheyAreListed)
{
    startWindow({{410, 1}, {420, 2}, {410, 3}, {420, 4}, {410, 5}});
    // The index counts modules from 0, so lineIds[1] is slave 2, the late one, and lineIds[2] is
    // slave 3, which trickles.
    ASSERT_TRUE(simulator.setFault(lineIds[1], velkorsim::Fault::lateReply(700)));
    ASSERT_TRUE(simulator.setFault(lineIds[2], velkorsim::Fault::trickle(40)));
    CFindModulesDlg& dialog = openDialog();
    keepRates(dialog, {9600});
    setIds(dialog, "1", "8");

    // Slaves 4 and 5 come after the slow ones, so they are listed only if the leftovers of a slow
    // reply do not spoil the probes that follow. IDs 6 to 8 have no module and must not appear.
    EXPECT_EQ(search(dialog), (QStringList{"1", "4", "5"}));
    EXPECT_EQ(progressText(dialog), "3 modules found.");

    setTurnaround(dialog, "1000");
    // 1000 ms covers the 700 ms delay, so slave 2 is now listed. Slave 3 stays out, as more time
    // to begin a reply does not help one whose bytes come slowly.
    EXPECT_EQ(search(dialog), (QStringList{"1", "2", "4", "5"}));

    setTurnaround(dialog, "0");
    QTest::mouseClick(dialog.control<QPushButton>(CFindModulesDlg::kStartId), Qt::LeftButton);
    // 0 lies below the smallest value allowed, so the click must bring the message and start no
    // search.
    EXPECT_FALSE(dialog.sweeping());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown().back().text, "A module may be given from 1 to 1000 ms to begin its reply.");
}

TEST_F(FindModules, CancelEndsTheSearchAndLeavesThePortAsItWas)
{
    // The only module sits at a high ID, so the few probes made before Cancel do not reach it and
    // the final text can say that none answered.
    startWindow({{410, 200}});
    CFindModulesDlg& dialog = openDialog();
    QTest::mouseClick(dialog.control<QPushButton>(CFindModulesDlg::kStartId), Qt::LeftButton);
    auto* bar = dialog.control<QProgressBar>(CFindModulesDlg::kProgressBarId);
    // Cancel is pressed only after some probes are done, so it interrupts a search that is really
    // under way.
    ASSERT_TRUE(waitUntil([&] { return bar->value() >= 3; }, 10s));
    QTest::mouseClick(dialog.control<QPushButton>(CFindModulesDlg::kCancelId), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog.sweeping(); }, 5s));

    EXPECT_EQ(progressText(dialog), "Cancelled. No module answered.");
    EXPECT_LT(bar->value(), 20) << "the search ended within a probe or so of Cancel";
    EXPECT_TRUE(dialog.control<QPushButton>(CFindModulesDlg::kStartId)->isEnabled());
    // The search changes the port's rate as it goes, so ending it early must still put the old
    // rate back.
    EXPECT_EQ(corvex::portRate(window->session().link().getCommHandle()), 9600u);
}

TEST_F(FindModules, EscapeDuringASearchEndsItAndClosesTheDialog)
{
    startWindow({});
    CFindModulesDlg& dialog = openDialog();
    QTest::mouseClick(dialog.control<QPushButton>(CFindModulesDlg::kStartId), Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // The dialog has to be gone and not just hidden, since a hidden one would still be found as a
    // child of the page.
    ASSERT_TRUE(waitUntil([&] { return host().findChild<CFindModulesDlg*>() == nullptr; }, 5s));
    settle();
    EXPECT_EQ(corvex::portRate(window->session().link().getCommHandle()), 9600u);
    EXPECT_EQ(window->session().slaveId(), -1) << "no module was chosen";
}

TEST_F(FindModules, ClosingTheWindowDuringASearchEndsIt)
{
    startWindow({{410, 1}});
    CFindModulesDlg& dialog = openDialog();
    QTest::mouseClick(dialog.control<QPushButton>(CFindModulesDlg::kStartId), Qt::LeftButton);
    // A listed module shows that news from the search is reaching the dialog when the window is
    // destroyed.
    ASSERT_TRUE(waitUntil([&] { return dialog.control<QTreeWidget>(CFindModulesDlg::kFoundListId)->topLevelItemCount() > 0; }, 10s));
    // The news of the probe under way must find no dialog, and the window waits for that
    // probe only, not for the rest of the search (minutes at every rate).
    window.reset();
    // Events still queued are delivered now that the window and its dialog are gone. The dialog
    // reference above is no longer valid here and must not be used after the reset.
    QCoreApplication::processEvents();
}

TEST_F(FindModules, OptionsThatCannotBeSearchedAreNamed)
{
    startWindow({});
    CFindModulesDlg& dialog = openDialog();
    // Each number is allowed by itself; it is the first ID lying above the last that cannot be
    // searched.
    setIds(dialog, "20", "10");
    QTest::mouseClick(dialog.control<QPushButton>(CFindModulesDlg::kStartId), Qt::LeftButton);
    EXPECT_FALSE(dialog.sweeping());
    // Exactly one message is expected, and the count is checked before the last one is read, as
    // the list could be empty.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.shown().back().text.startsWith("Slave IDs run from 1 to 247"));
}

} // namespace
