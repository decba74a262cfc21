#include "serialmode/advanced_page.h"

#include "serialmode/memory_d2xx.h"
#include "test_adapters.h"

#include "ui/message_service.h"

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

class InterfaceSettingsPage : public ::testing::Test {
protected:
    // Shows the page for a port in its property sheet, as the installer does.
    void open(const std::string& productCode = "A00D", const std::string& serialNumber = "VH3F0C2AB")
    {
        DeviceInfoData device = m_devices.addDevice(
            {instanceId(productCode, serialNumber), "USB Serial Port (ttyUSB1)", QIcon()});
        m_sheet = std::make_unique<ui::PropertySheet>("USB Serial Port (ttyUSB1) Properties");
        m_page = static_cast<CAdvancedPage*>(
            &m_sheet->addPage(std::make_unique<CAdvancedPage>(m_devices, device, m_adapters)));
        m_sheet->show();
    }

    void pressOk() { QTest::mouseClick(m_sheet->okButton(), Qt::LeftButton); }

    // Moves through the list with the arrow keys, as a person does, until it shows `text`.
    void choose(int listId, const QString& text)
    {
        auto* list = m_page->control<QComboBox>(listId);
        ASSERT_TRUE(list->isEnabled()) << "list " << listId << " is disabled";
        const int target = list->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        while (list->currentIndex() != target)
            QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }

    // On the box itself, where a person aims.
    void click(int boxId)
    {
        auto* box = m_page->control<QCheckBox>(boxId);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(m_page->units().x(4), box->height() / 2));
    }

    QString shown(int listId) const { return m_page->control<QComboBox>(listId)->currentText(); }
    bool checked(int boxId) const { return m_page->control<QCheckBox>(boxId)->isChecked(); }
    bool enabled(int id) const { return m_page->controlWidget(id)->isEnabled(); }
    QString message() const { return m_page->control<QLabel>(kPortMessage)->text(); }

    void expectRs485Controls(bool groupEnabled, bool echoEnabled) const
    {
        for (int id : {kRs485Group, kTxModeList, kTxModeLabel, kTerminationBox})
            EXPECT_EQ(enabled(id), groupEnabled) << "control " << id;
        EXPECT_EQ(enabled(kEchoBox), echoEnabled);
    }

    void expectUnusable()
    {
        EXPECT_EQ(message(), kClosePortsMessage);
        EXPECT_EQ(shown(kInterfaceList), "RS-232");
        EXPECT_FALSE(enabled(kInterfaceList));
        expectRs485Controls(false, false);
        for (QLabel* label : m_page->findChildren<QLabel*>()) {
            if (label->text() == kInterfaceLabelText) {
                EXPECT_FALSE(label->isEnabled());
            }
        }
    }

    ui::MessageRecorder m_messages;
    MemoryD2xx m_adapters;
    MemoryD2xx::Adapter& m_adapter = m_adapters.addAdapter(twoPortAdapter());
    DeviceInfoSet m_devices;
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
    EXPECT_FALSE(m_sheet->applyButton()->isEnabled());
}

TEST_F(InterfaceSettingsPage, ShowsStoredHalfDuplexRs485WithEcho)
{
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
    const UserArea before = m_adapter.userArea;
    pressOk();

    UserArea expected = before;
    expected[kPortBByte] = 0x1C;
    EXPECT_EQ(m_adapter.userArea, expected);
    EXPECT_EQ(m_adapter.writes, 1);
    EXPECT_EQ(m_adapter.openNow, 0);
    EXPECT_TRUE(m_messages.shown().empty());
}

TEST_F(InterfaceSettingsPage, SwitchingToRs232DisablesTheGroupAndWrites0x01)
{
    m_adapter.userArea[kPortBByte] = 0x3C;
    open();
    choose(kInterfaceList, "RS-232");
    expectRs485Controls(false, false);
    EXPECT_TRUE(checked(kEchoBox));  // what the boxes show does not matter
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
    click(kEchoBox);
    pressOk();
    EXPECT_EQ(m_adapter.userArea[kPortBByte], 0x2C);
}

TEST_F(InterfaceSettingsPage, UnusablePortsShowTheMessageAndWriteNothing)
{
    struct Case {
        const char* what;
        std::string productCode;
        std::string serialNumber;
        bool openFails;
    };
    const Case cases[] = {
        {"unsupported product", "6010", "VH3F0C2AB", false},
        {"serial number not found", "A00D", "VH3F0C2XB", false},
        {"port in use", "A00D", "VH3F0C2AB", true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        m_adapter.openFails = testCase.openFails;
        const UserArea before = m_adapter.userArea;
        open(testCase.productCode, testCase.serialNumber);
        expectUnusable();
        m_adapter.openFails = false;
        pressOk();
        EXPECT_EQ(m_adapter.writes, 0);
        EXPECT_EQ(m_adapter.userArea, before);
        EXPECT_TRUE(m_messages.shown().empty());
    }
}

TEST_F(InterfaceSettingsPage, AFailureAtOkWritesNothingAndSaysSo)
{
    for (bool openFails : {true, false}) {
        SCOPED_TRACE(openFails ? "open fails" : "read comes short");
        m_messages.clear();
        open();
        choose(kInterfaceList, "RS-422");
        m_adapter.openFails = openFails;
        m_adapter.readComesShort = !openFails;
        const UserArea before = m_adapter.userArea;
        pressOk();
        EXPECT_EQ(m_adapter.writes, 0);
        EXPECT_EQ(m_adapter.userArea, before);
        ASSERT_EQ(m_messages.shown().size(), 1u);
        EXPECT_TRUE(m_messages.shown()[0].text.startsWith("The interface setting was not stored in the adapter"));
        m_adapter.openFails = m_adapter.readComesShort = false;
    }
}

TEST_F(InterfaceSettingsPage, AnUnreadableUserAreaDisablesThePageWithItsReason)
{
    m_adapter.readComesShort = true;
    open();
    EXPECT_TRUE(message().startsWith("The adapter's settings cannot be read")) << message().toStdString();
    EXPECT_FALSE(enabled(kInterfaceList));
    m_adapter.readComesShort = false;
    pressOk();
    EXPECT_EQ(m_adapter.writes, 0);
}

TEST_F(InterfaceSettingsPage, AByteThatChoosesNoInterfaceIsKeptUntilOneIsChosen)
{
    m_adapter.userArea[kPortBByte] = 0x03;
    open();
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
    sheet.addPage(std::make_unique<ui::PropertyPage>(ui::DialogTemplate{"General", 100, 100, {}}));
    sheet.addPage(std::make_unique<CAdvancedPage>(m_devices, device, m_adapters));
    sheet.show();
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    EXPECT_EQ(m_adapter.opens, 0);
}

}  // namespace
}  // namespace serialmode
