/*
 * Drives the interface settings page inside a real property sheet, with mouse and keyboard,
 * against an adapter kept in memory. A test sets the stored byte or a failure, opens the page,
 * makes its choices and presses OK, then compares the adapter's user area, its counters and the
 * recorded messages. The expected bytes build on one another: RS-232 is 0x01, RS-485 has 0x04, and
 * the options add 0x08 for echo, 0x10 for termination and 0x20 for half duplex.
 */
#include "serialmode/advanced_page.h"

#include "serialmode/memory_d2xx.h"
#include "stand_in_tty.h"
#include "test_adapters.h"

#include "ui/message_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace serialmode {
namespace {

using testing::instanceId;
using testing::twoPortAdapter;

constexpr std::size_t kPortBByte = 15;  // product A00D, port B

// The default serial number ends in B, so the tests work on the adapter's second port, whose
// setting is the byte at kPortBByte. open() may be called repeatedly in one test, each time with a
// new sheet and page.
class InterfaceSettingsPage : public ::testing::Test {
protected:
    // Shows the page for a port in its property sheet, as the installer does.
    void open(const std::string& productCode = "A00D", const std::string& serialNumber = "VH3F0C2AB")
    {
        // Set on each open because a test may assign a fresh adapter, which loses the paths. The
        // order matters: m_ttyB belongs to port index 1, so holding it makes port B busy.
        m_adapter.ttyPaths = {m_ttyA.path(), m_ttyB.path()};
        DeviceInfoData device = m_devices.addDevice(
            {instanceId(productCode, serialNumber), "USB Serial Port (ttyUSB1)", QIcon()});
        // Destroys the sheet and page of an earlier open(), so pointers to their controls must not
        // be kept across calls.
        m_sheet = std::make_unique<ui::PropertySheet>("USB Serial Port (ttyUSB1) Properties");
        // The sheet owns the page; m_page only points to it. The cast holds because the page added
        // is the one created here.
        m_page = static_cast<CAdvancedPage*>(
            &m_sheet->addPage(std::make_unique<CAdvancedPage>(m_devices, device, m_adapters)));
        // Showing the page makes it read the adapter, so the stored byte and any failure must be
        // set before open().
        m_sheet->show();
    }

    void pressOk() { QTest::mouseClick(m_sheet->okButton(), Qt::LeftButton); }

    // Moves through the list with the arrow keys, as a person does, until it shows `text`.
    void choose(int listId, const QString& text)
    {
        auto* list = m_page->control<QComboBox>(listId);
        ASSERT_TRUE(list->isEnabled()) << "list " << listId << " is disabled";
        const int target = list->findText(text);
        // findText gives -1 for an unknown text, and the loop below would then never reach its
        // target. An ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_GE(target, 0) << text.toStdString();
        // The index is read again after each key, so the loop goes the right way from either side,
        // and also from -1, when nothing is chosen yet.
        while (list->currentIndex() != target)
            QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }

    // On the box itself, where a person aims.
    void click(int boxId)
    {
        auto* box = m_page->control<QCheckBox>(boxId);
        // By default the click would land in the middle of the widget, which may lie beyond the
        // label. This point is 4 dialog units from the left edge, converted to pixels, at half the
        // height.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(m_page->units().x(4), box->height() / 2));
    }

    QString shown(int listId) const { return m_page->control<QComboBox>(listId)->currentText(); }
    bool checked(int boxId) const { return m_page->control<QCheckBox>(boxId)->isChecked(); }
    // Qt also reports a control as disabled when a parent is disabled, so this tells what the user
    // can really reach.
    bool enabled(int id) const { return m_page->controlWidget(id)->isEnabled(); }
    QString message() const { return m_page->control<QLabel>(kPortMessage)->text(); }

    // Echo has its own flag because it needs half duplex as well as RS-485; the other controls
    // follow the group.
    void expectRs485Controls(bool groupEnabled, bool echoEnabled) const
    {
        for (int id : {kRs485Group, kTxModeList, kTxModeLabel, kTerminationBox})
            EXPECT_EQ(enabled(id), groupEnabled) << "control " << id;
        EXPECT_EQ(enabled(kEchoBox), echoEnabled);
    }

    // An unusable port shows RS-232 whatever the adapter stores, with every setting disabled and
    // the reason in the message line.
    void expectUnusable(const QString& text = kClosePortsMessage)
    {
        EXPECT_EQ(message(), text);
        EXPECT_EQ(shown(kInterfaceList), "RS-232");
        EXPECT_FALSE(enabled(kInterfaceList));
        expectRs485Controls(false, false);
        for (QLabel* label : m_page->findChildren<QLabel*>()) {
            if (label->text() == kInterfaceLabelText) {
                EXPECT_FALSE(label->isEnabled());
            }
        }
    }

    // The texts of the boxes shown so far.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const ui::MessageRequest& request : m_messages.shown())
            texts << request.text;
        return texts;
    }

    ui::MessageRecorder m_messages;
    MemoryD2xx m_adapters;
    // Refers to the adapter stored in m_adapters, so it must be declared after it. Changes made
    // through it are what the page reads and writes.
    MemoryD2xx::Adapter& m_adapter = m_adapters.addAdapter(twoPortAdapter());
    testing::StandInTty m_ttyA;
    testing::StandInTty m_ttyB;
    DeviceInfoSet m_devices;
    // Declared after the adapters, ttys and devices, so it is destroyed before them, and the page
    // goes while what it was given still exists.
    std::unique_ptr<ui::PropertySheet> m_sheet;
    CAdvancedPage* m_page = nullptr;
};

TEST_F(InterfaceSettingsPage, ShowsTheDeviceAndSortedChoices)
{
    open();
    EXPECT_EQ(m_page->caption(), "Interface Settings");
    EXPECT_EQ(m_page->control<QLabel>(kFriendlyName)->text(), "USB Serial Port (ttyUSB1)");
    auto* txModes = m_page->control<QComboBox>(kTxModeList);
    ASSERT_EQ(txModes->count(), 2);
    EXPECT_EQ(txModes->itemText(0), "Full-Duplex");
    auto* interfaces = m_page->control<QComboBox>(kInterfaceList);
    ASSERT_EQ(interfaces->count(), 3);
    EXPECT_EQ(interfaces->itemText(0), "RS-232");
    EXPECT_EQ(interfaces->itemText(2), "RS-485");
    // Nothing has been changed yet, so there is nothing to apply.
    EXPECT_FALSE(m_sheet->applyButton()->isEnabled());
}

TEST_F(InterfaceSettingsPage, ShowsStoredHalfDuplexRs485WithEcho)
{
    // 0x2C is 0x20 + 0x08 + 0x04: half duplex, echo and RS-485. The termination bit 0x10 is
    // missing, so that box stays empty.
    m_adapter.userArea[kPortBByte] = 0x2C;
    open();
    EXPECT_EQ(shown(kInterfaceList), "RS-485");
    EXPECT_EQ(shown(kTxModeList), "Half-Duplex");
    EXPECT_TRUE(checked(kEchoBox));
    EXPECT_FALSE(checked(kTerminationBox));
    expectRs485Controls(true, true);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(m_adapter.openNow, 0);  // the port stays usable while the page is shown
}

TEST_F(InterfaceSettingsPage, ShowsStoredRs422WithBothBoxesAndTheGroupDisabled)
{
    // 0x1A is 0x10 + 0x08 + 0x02. RS-422 shows both boxes ticked, yet leaves the user no choice
    // about them.
    m_adapter.userArea[kPortBByte] = 0x1A;
    open();
    EXPECT_EQ(shown(kInterfaceList), "RS-422");
    EXPECT_TRUE(checked(kEchoBox));
    EXPECT_TRUE(checked(kTerminationBox));
    expectRs485Controls(false, false);
}

TEST_F(InterfaceSettingsPage, FullDuplexWithTerminationWrites0x1C)
{
    m_adapter.userArea[kPortBByte] = 0x2C;
    open();
    choose(kTxModeList, "Full-Duplex");
    expectRs485Controls(true, false);  // echo is meaningless in full duplex
    click(kTerminationBox);
    // Taken after the choices and just before OK, so the comparison shows that OK changes this one
    // byte and leaves port A's setting alone.
    const UserArea before = m_adapter.userArea;
    pressOk();

    UserArea expected = before;
    // From 0x2C, full duplex removes 0x20 and termination adds 0x10, giving 0x1C. The echo bit
    // 0x08 stays although its box is greyed.
    expected[kPortBByte] = 0x1C;
    EXPECT_EQ(m_adapter.userArea, expected);
    EXPECT_EQ(m_adapter.writes, 1);
    EXPECT_EQ(m_adapter.openNow, 0);
    EXPECT_EQ(messageTexts(), QStringList{kReplugMessage});
}

// A full-duplex byte carries the echo bit, so the greyed box shows it ticked; the user's own
// half-duplex choice comes back with half duplex.
TEST_F(InterfaceSettingsPage, GreyedBoxesShowWhatIsStored)
{
    m_adapter.userArea[kPortBByte] = 0x24;  // half duplex, no echo
    open();
    EXPECT_FALSE(checked(kEchoBox));
    choose(kTxModeList, "Full-Duplex");
    EXPECT_TRUE(checked(kEchoBox));
    choose(kInterfaceList, "RS-422");
    EXPECT_TRUE(checked(kEchoBox));
    EXPECT_TRUE(checked(kTerminationBox));
    choose(kInterfaceList, "RS-232");
    EXPECT_FALSE(checked(kEchoBox));
    EXPECT_FALSE(checked(kTerminationBox));
    // Passing through RS-422 and RS-232 does not lose the RS-485 choices: full duplex returns, and
    // termination is unticked again although RS-422 had shown it ticked.
    choose(kInterfaceList, "RS-485");
    EXPECT_EQ(shown(kTxModeList), "Full-Duplex");
    EXPECT_TRUE(checked(kEchoBox));
    EXPECT_FALSE(checked(kTerminationBox));
    choose(kTxModeList, "Half-Duplex");
    EXPECT_FALSE(checked(kEchoBox));
    expectRs485Controls(true, true);

    choose(kTxModeList, "Full-Duplex");
    pressOk();
    // From 0x24, half duplex 0x20 goes and the echo bit 0x08 comes, leaving 0x0C. The test stops
    // here on another value, as the next open would show the wrong byte.
    ASSERT_EQ(m_adapter.userArea[kPortBByte], 0x0C);
    open();  // as the next look at the port shows it
    EXPECT_EQ(shown(kTxModeList), "Full-Duplex");
    EXPECT_TRUE(checked(kEchoBox));
}

TEST_F(InterfaceSettingsPage, SwitchingToRs232DisablesTheGroupAndWrites0x01)
{
    // Starts with all the RS-485 options set, 0x20 + 0x10 + 0x08 + 0x04, to show that none of them
    // survives the change to 0x01.
    m_adapter.userArea[kPortBByte] = 0x3C;
    open();
    choose(kInterfaceList, "RS-232");
    expectRs485Controls(false, false);
    EXPECT_FALSE(checked(kEchoBox));
    EXPECT_FALSE(checked(kTerminationBox));
    pressOk();
    EXPECT_EQ(m_adapter.userArea[kPortBByte], 0x01);
}

TEST_F(InterfaceSettingsPage, ChoosingRs485EnablesEchoOnlyForHalfDuplex)
{
    m_adapter.userArea[kPortBByte] = 0x01;
    open();
    choose(kInterfaceList, "RS-485");
    EXPECT_EQ(shown(kTxModeList), "Full-Duplex");
    expectRs485Controls(true, false);
    choose(kTxModeList, "Half-Duplex");
    expectRs485Controls(true, true);
    // Coming from RS-232 there is no earlier echo choice, so the box starts empty and one click
    // ticks it; that adds 0x08 to 0x24 and gives 0x2C.
    click(kEchoBox);
    pressOk();
    EXPECT_EQ(m_adapter.userArea[kPortBByte], 0x2C);
}

TEST_F(InterfaceSettingsPage, UnusablePortsShowWhyAndWriteNothing)
{
    struct Case {
        const char* what;
        std::string productCode;
        std::string serialNumber;
        std::optional<Error> openFailure;
        QString message;
    };
    // The first two cases fail before an adapter is opened, for want of a setting or of a matching
    // port, and get the general message. The other two fail in openByLocation, and their reason is
    // shown to the user.
    const Case cases[] = {
        {"unsupported product", "6010", "VH3F0C2AB", std::nullopt, kClosePortsMessage},
        {"serial number not found", "A00D", "VH3F0C2XB", std::nullopt, kClosePortsMessage},
        {"chip not supported", "A00D", "VH3F0C2AB",
         Error{ErrorKind::unsupported, "the adapter's chip (device release 1000) is not one whose EEPROM this program can write"},
         "This adapter's interface cannot be set here: the adapter's chip (device release 1000) is not one whose "
         "EEPROM this program can write."},
        {"no permission", "A00D", "VH3F0C2AB", Error{ErrorKind::accessDenied, "this user may not open the adapter"},
         "The adapter's settings cannot be read: this user may not open the adapter."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        m_adapter.openFailure = testCase.openFailure;
        const UserArea before = m_adapter.userArea;
        open(testCase.productCode, testCase.serialNumber);
        expectUnusable(testCase.message);
        // The failure is lifted before OK, so a missing write proves that the page itself holds
        // back, not that the adapter still refuses.
        m_adapter.openFailure.reset();
        pressOk();
        EXPECT_EQ(m_adapter.writes, 0);
        EXPECT_EQ(m_adapter.userArea, before);
        EXPECT_TRUE(m_messages.shown().empty());
    }
}

TEST_F(InterfaceSettingsPage, APortInUseIsNamedWithItsUserAndNotWritten)
{
    m_ttyB.holdInOtherProcess(true);
    open();
    // The general advice comes first, then on its own line the user of the port, found through
    // port B's tty.
    expectUnusable(QString(kClosePortsMessage) + "\n" + QString::fromStdString(m_ttyB.inUseText()));

    // Closing programs would not help an adapter that cannot be set, so that is said first.
    m_adapter.openFailure = Error{ErrorKind::unsupported, "the adapter's chip (device release 1000) is not supported"};
    // The tty is still held here. openAdapterOf opens the adapter before it asks checkPortUnused,
    // so the chip's error is met first.
    open();
    EXPECT_EQ(message(), "This adapter's interface cannot be set here: the adapter's chip (device release 1000) is not supported.");
    m_adapter.openFailure.reset();

    // Released, the port can be set; taken again before OK, it is left alone.
    m_ttyB.release();
    open();
    EXPECT_EQ(message(), "");
    choose(kInterfaceList, "RS-422");
    // The page has already read the port as free, so only the second check, made when OK writes,
    // can notice this.
    m_ttyB.holdInOtherProcess(false);
    const UserArea before = m_adapter.userArea;
    pressOk();
    EXPECT_EQ(m_adapter.writes, 0);
    EXPECT_EQ(m_adapter.userArea, before);
    EXPECT_EQ(messageTexts(), QStringList{QString(kClosePortsMessage) + "\n" + QString::fromStdString(m_ttyB.inUseText())});
}

TEST_F(InterfaceSettingsPage, AFailureAtOkWritesNothingAndSaysWhy)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing. It runs between the
        // choice and OK, so the page opens normally and only the write meets the failure.
        void (*spoil)(MemoryD2xx::Adapter&);
        QString reason;
    };
    const Case cases[] = {
        {"another adapter in its place", [](MemoryD2xx::Adapter& adapter) { adapter.serial = "VH77E01C"; },
         "adapter VH3F0C2A was unplugged; adapter VH77E01C is in its place now"},
        {"open fails", [](MemoryD2xx::Adapter& adapter) { adapter.openFailure = Error{ErrorKind::io, "gone"}; }, "gone"},
        {"read comes short", [](MemoryD2xx::Adapter& adapter) { adapter.readComesShort = true; },
         "the adapter returned 17 of 32 bytes of its user area"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Each case expects exactly one message, so those of the case before are removed.
        m_messages.clear();
        // Assigning a whole adapter resets its serial number, failure switches and counters in
        // place; open() then fills in the tty paths again.
        m_adapter = twoPortAdapter();
        open();
        choose(kInterfaceList, "RS-422");
        testCase.spoil(m_adapter);
        const UserArea before = m_adapter.userArea;
        pressOk();
        EXPECT_EQ(m_adapter.writes, 0);
        EXPECT_EQ(m_adapter.userArea, before);
        EXPECT_EQ(messageTexts(), QStringList{"The interface setting was not stored in the adapter: " + testCase.reason + "."});
    }
}

TEST_F(InterfaceSettingsPage, OkWithoutAChangeAsksForNoReplug)
{
    m_adapter.userArea[kPortBByte] = 0x2C;
    open();
    // The replug message belongs to a changed byte; with 0x2C kept as it was read, OK shows none.
    pressOk();
    EXPECT_EQ(m_adapter.userArea[kPortBByte], 0x2C);
    EXPECT_TRUE(m_messages.shown().empty());
}

// Tab reaches every setting in the order of the page, the arrows choose, Space ticks, and Enter
// closes the sheet with OK.
TEST_F(InterfaceSettingsPage, TheKeyboardAloneSetsThePort)
{
    m_adapter.userArea[kPortBByte] = 0x01;
    open();
    m_sheet->activateWindow();
    // Without an active window there is no focus widget to send the keys to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet.get()));
    auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    auto tabTo = [&](int id) {
        // Ten steps are the limit, so a control that Tab cannot reach fails the test instead of
        // hanging it. No key is sent if the control already has the focus.
        for (int step = 0; step < 10 && QApplication::focusWidget() != m_page->controlWidget(id); ++step)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), m_page->controlWidget(id)) << "Tab never reaches control " << id;
    };
    tabTo(kInterfaceList);
    // The list is sorted, so two steps lead from RS-232 over RS-422 to RS-485.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(shown(kInterfaceList), "RS-485");
    tabTo(kTxModeList);
    EXPECT_EQ(shown(kTxModeList), "Full-Duplex");
    press(Qt::Key_Down);
    EXPECT_EQ(shown(kTxModeList), "Half-Duplex");
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_page->controlWidget(kTerminationBox));
    press(Qt::Key_Space);
    // Echo can take the focus only because half duplex, chosen above, has enabled it.
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_page->controlWidget(kEchoBox));
    press(Qt::Key_Space);
    press(Qt::Key_Return);

    EXPECT_FALSE(m_sheet->isVisible());
    // RS-485 0x04, half duplex 0x20, termination 0x10 and echo 0x08 add up to 0x3C.
    EXPECT_EQ(m_adapter.userArea[kPortBByte], 0x3C);
}

TEST_F(InterfaceSettingsPage, EscapeClosesWithoutWriting)
{
    open();
    choose(kInterfaceList, "RS-232");
    // Sent to the list, where the focus would be after a choice, so the key has to get from there
    // to the sheet.
    QTest::keyClick(m_page->control<QComboBox>(kInterfaceList), Qt::Key_Escape);
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(m_adapter.opens, 1);  // the read when the page was shown
    EXPECT_EQ(m_adapter.writes, 0);
}

TEST_F(InterfaceSettingsPage, AnUnreadableUserAreaDisablesThePageWithItsReason)
{
    // Here the adapter opens and only the read fails, unlike the cases with openFailure.
    m_adapter.readComesShort = true;
    open();
    EXPECT_TRUE(message().startsWith("The adapter's settings cannot be read")) << message().toStdString();
    EXPECT_FALSE(enabled(kInterfaceList));
    // Reading works again before OK, so it is the page that refuses to write after a failed read.
    m_adapter.readComesShort = false;
    pressOk();
    EXPECT_EQ(m_adapter.writes, 0);
}

TEST_F(InterfaceSettingsPage, AByteThatChoosesNoInterfaceIsKeptUntilOneIsChosen)
{
    m_adapter.userArea[kPortBByte] = 0x03;
    open();
    // -1 is Qt's index for no selection: the page does not pretend that 0x03 means one of the
    // three interfaces.
    EXPECT_EQ(m_page->control<QComboBox>(kInterfaceList)->currentIndex(), -1);
    expectRs485Controls(false, false);
    pressOk();
    EXPECT_EQ(m_adapter.writes, 0);
    EXPECT_EQ(m_adapter.userArea[kPortBByte], 0x03);
}

TEST_F(InterfaceSettingsPage, APageNeverShownWritesNothing)
{
    DeviceInfoData device = m_devices.addDevice({instanceId("A00D", "VH3F0C2AB"), "USB Serial Port", QIcon()});
    ui::PropertySheet sheet("Properties");
    // The sheet shows its first page, so this plain one keeps the settings page behind it from
    // being shown.
    sheet.addPage(std::make_unique<ui::PropertyPage>(ui::DialogTemplate{"General", 100, 100, {}}));
    sheet.addPage(std::make_unique<CAdvancedPage>(m_devices, device, m_adapters));
    sheet.show();
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    // Reading and writing both begin by opening the adapter, so 0 opens rules out either.
    EXPECT_EQ(m_adapter.opens, 0);
}

}  // namespace
}  // namespace serialmode
