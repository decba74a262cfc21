// The main window driven as a person would, against simulated modules on loopback.
#include "about_dlg.h"
#include "main_window_fixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace ethconfig::testing;
using velkorsim::ethernet::Ipv4;

namespace {

// The rows are expected in the order the modules were added. The serial sets both the last address
// octet and the last MAC byte: 0x1A appears as 26 in the IP column and as 1A in the Mac column.
TEST_F(MainWindowTest, ListsEveryModuleWithItsColumns)
{
    segment.add(moduleSettings(0x1A, 1, "Boiler Room"));
    segment.add(moduleSettings(0x2B, 4, "", true));
    segment.add(moduleSettings(0x3C, 42, "Odd"));
    open();

    // Asserted rather than expected, because the cell checks below dereference the row items and
    // would meet a null pointer if a row were absent.
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    const QStringList titles = {"Name", "Type", "IP", "Mac", "DHCP"};
    for (int column = 0; column < titles.size(); ++column)
        EXPECT_EQ(list()->headerItem()->text(column), titles[column]);

    EXPECT_EQ(cell(0, 0), "Boiler Room");
    EXPECT_EQ(cell(0, 1), "Velkor Ethernet");
    EXPECT_EQ(cell(0, 2), "192 . 168 . 1 . 26");
    EXPECT_EQ(cell(0, 3), "02-56-48-20-00-1A");
    EXPECT_EQ(cell(0, 4), "NO");
    EXPECT_EQ(cell(1, 0), " ");  // an unnamed module still has a row to click
    EXPECT_EQ(cell(1, 1), "Zantor Ethernet");
    EXPECT_EQ(cell(1, 4), "YES");
    EXPECT_EQ(cell(2, 1), "UNKNOWN");
    // The mask drops the vertical part of the alignment, so only the horizontal centring is
    // compared.
    EXPECT_EQ(list()->topLevelItem(0)->textAlignment(2) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // A finished search selects no row, so the settings stay disabled until a module is chosen.
    EXPECT_FALSE(settingsFieldsEnabled());
    EXPECT_FALSE(button(1022)->isEnabled());
    EXPECT_FALSE(mac()->isEnabled());
    EXPECT_EQ(window->windowTitle(), "ethconfig (Varnholt Systems, Inc.)");
}

// The checks up to the spy run before the test waits in an event loop, so they see the window in
// its searching state. The wait then lets the search end, and the rest checks that the controls
// have returned to their idle state.
TEST_F(MainWindowTest, TheWindowShowsAndAnswersWhileItsFirstSearchRuns)
{
    segment.add(moduleSettings(0x1A, 1, "Boiler Room"));
    openSearching();

    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->searching());
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_FALSE(button(1008)->isEnabled());
    EXPECT_FALSE(settingsFieldsEnabled());
    EXPECT_EQ(window->control<QProgressBar>(1009)->maximum(), 0);  // busy
    EXPECT_EQ(status()->text(), "Searching for Velkor devices...");
    EXPECT_TRUE(button(1041)->isEnabled());

    // The spy has to be connected before the wait, which is when the signal is expected; connected
    // later it would miss it.
    QSignalSpy finished(window.get(), &CEthernetConfigDlg::searchFinished);
    waitForSearch();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(list()->topLevelItemCount(), 1);
    EXPECT_TRUE(button(1008)->isEnabled());
    EXPECT_EQ(window->control<QProgressBar>(1009)->maximum(), 200);
    EXPECT_TRUE(status()->text().isEmpty());
    EXPECT_EQ(segment.modules().searchesHeard(), 1u);
}

// There is no expectation after the reset: the test passes if destroying the window in mid-search
// returns without a crash or a hang.
TEST_F(MainWindowTest, ClosingTheWindowDuringASearchWaitsForIt)
{
    segment.add(moduleSettings(1));
    openSearching();
    // Waiting until the modules have heard the request makes sure that the search is really under
    // way when the window goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return segment.modules().searchesHeard() == 1; }));
    window.reset();  // while it awaits answers; the search writes into memory the window frees
}

TEST_F(MainWindowTest, EveryColumnFitsItsWidestTextWithoutScrollingSideways)
{
    // The name has 19 characters, the longest a module accepts, and the address has three digits
    // in each octet, so these cells are close to the widest that can occur.
    auto wide = moduleSettings(1, 3, "Boiler Room North 2");
    wide.ip = {192, 168, 200, 254};
    segment.add(wide);
    segment.add(moduleSettings(2, 4, "Pump", true));
    open();
    QCoreApplication::processEvents();  // the list lays out its scroll bars

    const QFontMetrics metrics(list()->font());
    for (int column = 0; column < 5; ++column) {
        // The header may use another font than the rows, so the title is measured with the
        // header's own metrics and the cells with the list's.
        int widest = QFontMetrics(list()->header()->font()).horizontalAdvance(list()->headerItem()->text(column));
        for (int row = 0; row < 2; ++row)
            widest = std::max(widest, metrics.horizontalAdvance(cell(row, column)));
        EXPECT_GE(list()->columnWidth(column), widest) << "column " << column;
    }
    // The right edge of the last column is its start plus its width; it must not pass the visible
    // area, or the list would need to scroll sideways.
    EXPECT_LE(list()->header()->sectionPosition(4) + list()->columnWidth(4), list()->viewport()->width());
    EXPECT_FALSE(list()->horizontalScrollBar()->isVisible());
}

// Four modules more than the list takes are put on the segment. The test fixes only the number of
// rows, not which modules fill them.
TEST_F(MainWindowTest, MoreThanTwentyModulesGiveTwentyRows)
{
    for (std::uint8_t serial = 1; serial <= 24; ++serial)
        segment.add(moduleSettings(serial));
    open();
    EXPECT_EQ(list()->topLevelItemCount(), 20);
}

TEST_F(MainWindowTest, AClickShowsTheModuleAndADhcpModuleKeepsItsAddressFieldsDisabled)
{
    segment.add(moduleSettings(1, 1, "Static"));
    segment.add(moduleSettings(2, 3, "Wireless", true));
    segment.add(moduleSettings(3, 6, "Zantor radio"));
    open();

    clickRow(1);
    EXPECT_EQ(field(1001)->address(), (ui::Ipv4Octets{192, 168, 1, 2}));
    EXPECT_EQ(field(1002)->address(), (ui::Ipv4Octets{255, 255, 255, 0}));
    EXPECT_EQ(field(1003)->address(), (ui::Ipv4Octets{192, 168, 1, 1}));
    EXPECT_EQ(name()->text(), "Wireless");
    EXPECT_EQ(mac()->text(), "02-56-48-20-00-02");
    EXPECT_TRUE(dhcp()->isChecked());
    // The addresses of a DHCP module are shown but locked, while its name can still be changed and
    // applied.
    EXPECT_FALSE(field(1001)->isEnabled());
    EXPECT_FALSE(field(1003)->isEnabled());
    EXPECT_TRUE(name()->isEnabled());
    EXPECT_TRUE(button(1007)->isEnabled());

    // Clearing the box unlocks the address fields at once, before anything is applied.
    QTest::mouseClick(dhcp(), Qt::LeftButton);
    EXPECT_TRUE(field(1001)->isEnabled());
    EXPECT_TRUE(field(1002)->isEnabled());

    // Choosing another row loads that module's own DHCP setting, in place of the edit just made to
    // the previous one.
    clickRow(2);
    EXPECT_FALSE(dhcp()->isChecked());
    EXPECT_TRUE(field(1001)->isEnabled());

    clickBelowRows();
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_TRUE(field(1001)->isBlank());
    EXPECT_TRUE(mac()->text().isEmpty());
    EXPECT_TRUE(name()->text().isEmpty());
    EXPECT_FALSE(settingsFieldsEnabled());
}

TEST_F(MainWindowTest, RecoverModuleOpensTheRecoveryDialogWhichEscapeCloses)
{
    open();
    QString caption;
    // The click below does not return while the dialog is open, so the work on the dialog is
    // queued first. The timer fires inside the dialog's own event loop, reads the caption and
    // sends Escape, which lets the click return.
    QTimer::singleShot(0, window.get(), [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // This assertion leaves only the lambda. The caption then stays empty, so the check after
        // the click fails as well.
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(button(1013), Qt::LeftButton);
    EXPECT_EQ(caption, "Module Reset");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window->isVisible());
}

// One edit made in the window and the code that the module should hear for it.
struct ApplyCase {
    const char* what;
    bool moduleDhcp;
    // Receives the fixture itself, whose controls and helpers are public, so that lambdas outside
    // the class can reach them.
    std::function<void(MainWindowTest&)> edit;
    int code;  // 0: nothing sent
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's description in
// a failure instead of its raw bytes.
void PrintTo(const ApplyCase& c, std::ostream* out)
{
    *out << c.what;
}

class ApplyChangesTest : public MainWindowTest, public ::testing::WithParamInterface<ApplyCase> {};

// Each case starts from one listed and selected module, makes its edit and presses Apply. The test
// then follows the result through what the module heard, the repeated search, the list and the
// status line. A case that sends nothing still goes through the same search.
TEST_P(ApplyChangesTest, SendsTheCodeOfTheChangesSearchesAgainAndShowsTheModuleAgain)
{
    const ApplyCase& c = GetParam();
    segment.add(moduleSettings(9, 1, "Boiler", c.moduleDhcp));
    open();
    clickRow(0);
    c.edit(*this);
    apply();

    EXPECT_TRUE(messages.shown().empty());
    const auto heard = segment.modules().heardSettings();
    if (c.code == 0) {
        EXPECT_TRUE(heard.empty());
    } else {
        // Exactly one request is expected even when name and addresses change together; the
        // assertion also guards the index below.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].code, c.code);
        EXPECT_TRUE(heard[0].taken);
    }
    // One search comes from opening the window and one from Apply.
    EXPECT_EQ(segment.modules().searchesHeard(), 2u);  // the progress run ends in a search
    EXPECT_EQ(window->control<QProgressBar>(1009)->value(), 0);
    EXPECT_EQ(list()->topLevelItemCount(), 1);
    // The search fills the list anew, so a selected row here means that the module was found again
    // and chosen without a click.
    ASSERT_EQ(list()->selectedItems().size(), 1);
    EXPECT_EQ(mac()->text(), "02-56-48-20-00-09");
    EXPECT_TRUE(button(1007)->isEnabled());
    EXPECT_EQ(status()->text(), c.code == 0 ? "Nothing had changed; no settings were sent."
                                            : "Module 02-56-48-20-00-09 took the new settings.");
}

const ApplyCase kApplyCases[] = {
    {"nothing changed", false, [](MainWindowTest&) {}, 0},
    {"address", false, [](MainWindowTest& t) { t.field(1001)->setAddress({10, 0, 0, 9}); }, 1},
    {"dhcp off, same addresses", true,
     [](MainWindowTest& t) { QTest::mouseClick(t.dhcp(), Qt::LeftButton); }, 1},
    {"dhcp on", false, [](MainWindowTest& t) { QTest::mouseClick(t.dhcp(), Qt::LeftButton); }, 2},
    {"name", false, [](MainWindowTest& t) { t.name()->setText("Kessel"); }, 4},
    {"name and address", false,
     [](MainWindowTest& t) {
         t.name()->setText("Kessel");
         // Only the gateway changes here, and that is enough to count as an address change: 4 + 1
         // = 5.
         t.field(1003)->setAddress({192, 168, 1, 254});
     },
     5},
    {"dhcp on and name", false,
     [](MainWindowTest& t) {
         QTest::mouseClick(t.dhcp(), Qt::LeftButton);
         t.name()->setText("Kessel");
     },
     6},
};

// Two cases share code 1, and GoogleTest needs unique names made of letters, digits and
// underscores, so the index is appended: Code1_1 and Code1_2.
INSTANTIATE_TEST_SUITE_P(Codes, ApplyChangesTest, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code) + "_" +
                                                       std::to_string(info.index); });

// The second of two modules is changed, so the test also shows that the request reaches the
// selected module and that its neighbour keeps its address.
TEST_F(MainWindowTest, TheNewAddressShowsAfterTheSearch)
{
    segment.add(moduleSettings(4, 1, "Boiler"));
    segment.add(moduleSettings(5, 1, "Pump"));
    open();
    clickRow(1);
    field(1001)->setAddress({10, 20, 30, 40});
    field(1002)->setAddress({255, 255, 0, 0});
    name()->setText("Pump North");
    apply();

    const auto heard = segment.modules().heardSettings();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].mac, moduleSettings(5).mac);
    EXPECT_EQ(heard[0].ip, (Ipv4{10, 20, 30, 40}));
    EXPECT_EQ(heard[0].netmask, (Ipv4{255, 255, 0, 0}));
    // The gateway was not edited, yet it arrives with its old value: the three addresses travel
    // together when one of them changes.
    EXPECT_EQ(heard[0].gateway, (Ipv4{192, 168, 1, 1}));
    EXPECT_EQ(heard[0].name, "Pump North");
    // The list text comes from the search after Apply, so it shows what the module now reports.
    EXPECT_EQ(cell(1, 2), "10 . 20 . 30 . 40");
    EXPECT_EQ(cell(1, 0), "Pump North");
    EXPECT_EQ(cell(0, 2), "192 . 168 . 1 . 4");
    // The changed module is shown again with what it took.
    EXPECT_EQ(list()->selectedItems(), QList<QTreeWidgetItem*>{list()->topLevelItem(1)});
    EXPECT_EQ(field(1001)->address(), (ui::Ipv4Octets{10, 20, 30, 40}));
    EXPECT_EQ(name()->text(), "Pump North");
}

// The module is found and selected first and only then made silent, so the settings are sent but
// neither they nor the following search get an answer. The outcome appears in the status line
// rather than in a message box, and with the module gone from the list no row is selected.
TEST_F(MainWindowTest, AModuleThatGoesQuietIsReportedAndLeftUnselected)
{
    segment.add(moduleSettings(4, 1, "Boiler"));
    segment.add(moduleSettings(5, 1, "Pump"));
    open();
    clickRow(1);
    name()->setText("Pump North");
    ASSERT_TRUE(segment.modules().setSilent(moduleSettings(5).mac, true));
    apply();

    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(list()->topLevelItemCount(), 1);
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_FALSE(settingsFieldsEnabled());
    EXPECT_EQ(status()->text(), "Module 02-56-48-20-00-05: the module did not confirm the settings in time. "
                                "It did not answer the search that followed; search again once it has restarted.");

    search();  // a new search starts with a clean slate
    EXPECT_TRUE(status()->text().isEmpty());
}

// The refusals are provoked one after another in the same window, and the recorder keeps the
// earlier messages, so the count rises from 1 to 3 and each check reads the newest entry.
TEST_F(MainWindowTest, RefusalsSendNothingAndDoNotSearch)
{
    segment.add(moduleSettings(1, 1, "Boiler"));
    segment.add(moduleSettings(2, 1, "Pump"));
    open();

    window->OnApplyChanges();  // no row selected; the disabled button cannot be pressed
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Please select a device");
    EXPECT_EQ(messages.shown()[0].caption, "ethconfig");

    clickRow(0);
    field(1001)->setAddress({192, 168, 1, 77});
    // The ones in the last octet follow a zero octet, so the mask is refused, and the valid new
    // address beside it is not sent either.
    field(1002)->setAddress({255, 255, 0, 255});
    apply();
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[1].text, "Invalid Netmask - ***Request not sent***");
    EXPECT_TRUE(field(1001)->isEnabled());  // the user can correct it at once

    // The row is still selected after the refusal, so no new click is needed. The mask is put
    // right first so that the name is the only thing left to refuse; it has 20 characters, one
    // over the limit.
    field(1002)->setAddress({255, 255, 255, 0});
    name()->setText("A name of twenty one");
    apply();
    ASSERT_EQ(messages.shown().size(), 3u);
    EXPECT_EQ(messages.shown()[2].text,
              "The device name \"A name of twenty one\" is longer than 19 characters - ***Request not sent***");


    EXPECT_TRUE(segment.modules().heardSettings().empty());
    // The one search is the one from opening the window; a refused Apply starts none.
    EXPECT_EQ(segment.modules().searchesHeard(), 1u);
    EXPECT_EQ(list()->topLevelItemCount(), 2);
}

// The second module joins after the first search and appears only when the user searches again.
// Unlike the search that follows Apply, this one does not select the earlier module again, so its
// fields are emptied and disabled.
TEST_F(MainWindowTest, SearchingAgainFindsModulesThatAppearedAndClearsTheFields)
{
    segment.add(moduleSettings(1));
    open();
    clickRow(0);
    segment.add(moduleSettings(2));
    search();

    EXPECT_EQ(list()->topLevelItemCount(), 2);
    EXPECT_TRUE(button(1008)->isEnabled());
    EXPECT_TRUE(mac()->text().isEmpty());
    EXPECT_FALSE(settingsFieldsEnabled());
}

// A plain test without the fixture: the box is built directly and never shown, and needs neither
// modules nor a main window.
TEST(AboutBox, ShowsTheProgramVersion)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), "About ethconfig");
    EXPECT_EQ(about.control<QLabel>(1101)->text(), "Version 1.3.0.0");
    // A null pixmap would mean that the label has no picture to show.
    EXPECT_FALSE(about.control<QLabel>(1100)->pixmap().isNull());
    EXPECT_EQ(about.control<QPushButton>(1)->text(), "Close");
}

} // namespace
