// The recovery dialog driven as a person would: the MAC text and its lamp, the inputs it
// locks, the permissions it asks for first, and whole recoveries across a real link.
#include "restore_by_mac.h"

#include "recovery_network.h"

#include "ui/ipv4_field.h"
#include "ui/message_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ethconfig;
using namespace ethconfig::testing;

namespace {

namespace text = recovery_text;

// Nothing is built until open() runs, directly or through build(), and the accessors below need
// the dialog it makes. messages is declared ahead of dialog, so the recorder is destroyed after
// the dialog whose messages it collects.
class RestoreByMacTest : public ::testing::Test {
protected:
    void open(const RecoveryTimeouts& timeouts = {})
    {
        dialog = std::make_unique<RestoreByMAC>(timeouts);
        dialog->show();
    }

    QLineEdit* macText() { return dialog->control<QLineEdit>(1016); }
    QCheckBox* dhcp() { return dialog->control<QCheckBox>(1020); }
    QPushButton* recover() { return dialog->control<QPushButton>(1); }
    ui::Ipv4Field* field(int id) { return dialog->control<ui::Ipv4Field>(id); }

    // Key events go through the field's own input handling, which setText() would pass by. The
    // direct call to ValidateMacText() gives the verdict at once, so the tests need not wait for
    // the dialog's timer.
    void type(const QString& text)
    {
        macText()->clear();
        // Tab moves the focus, so a tab can only come in pasted.
        if (text.contains('\t'))
            macText()->insert(text);
        else
            QTest::keyClicks(macText(), text);
        dialog->ValidateMacText();
    }

    // The lamp as drawn on the window, by the colour at its centre.
    ui::Lamp drawnLamp()
    {
        // Rendering the window shows what is painted, independent of what lamp() reports. The
        // margin of 60 sorts the pixel: green 200 against red 40 is On, the reverse is Fault, and
        // a grey with equal parts, or a difference of exactly 60, is Off.
        const QImage shown = dialog->grab().toImage();
        const QPoint marker = dialog->controlWidget(1021)->geometry().topLeft();
        const QColor centre = shown.pixelColor(marker + QPoint(ui::kLampSize / 2, ui::kLampSize / 2));
        if (centre.green() > centre.red() + 60)
            return ui::Lamp::On;
        if (centre.red() > centre.green() + 60)
            return ui::Lamp::Fault;
        return ui::Lamp::Off;
    }

    bool anyInputEnabled()
    {
        return recover()->isEnabled() || dhcp()->isEnabled() || field(1017)->isEnabled() ||
               field(1018)->isEnabled() || field(1019)->isEnabled();
    }

    ui::MessageRecorder messages;
    std::unique_ptr<RestoreByMAC> dialog;
};

TEST_F(RestoreByMacTest, MacTextDecidesTheLampAndTheInputs)
{
    open();
    struct Case {
        const char* typed;
        ui::Lamp lamp;
    };
    // Text that more typing could complete is Off: nothing, five pairs, or a last pair with one
    // digit. Text that typing on cannot mend is Fault: a seventh group, three digits in a group,
    // four digits run together, or the letter G. Doubled separators, spaces and tabs still give
    // On.
    const Case cases[] = {
        {"00-0a-1b-2c-3d-4e", ui::Lamp::On},   {"00 0A 1B 2C 3D 4E", ui::Lamp::On},
        {"00--0A-1B-2C-3D-4E", ui::Lamp::On},  {"00\t0A\t1B\t2C\t3D\t4E", ui::Lamp::On},
        {"00-0A-1B-2C-3D", ui::Lamp::Off},     {"00-0A-1B-2C-3D-4", ui::Lamp::Off},
        {"", ui::Lamp::Off},                   {"00-0A-1B-2C-3D-4E-5F", ui::Lamp::Fault},
        {"000-0A-1B-2C-3D-4E", ui::Lamp::Fault}, {"0A1B-2C", ui::Lamp::Fault},
        {"00-0G-1B-2C-3D-4E", ui::Lamp::Fault},
    };
    for (const Case& c : cases) {
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog->lamp(), c.lamp) << c.typed;
        EXPECT_EQ(drawnLamp(), c.lamp) << c.typed;
        EXPECT_EQ(recover()->isEnabled(), c.lamp == ui::Lamp::On) << c.typed;
        EXPECT_EQ(dhcp()->isEnabled(), c.lamp == ui::Lamp::On) << c.typed;
    }
}

TEST_F(RestoreByMacTest, LettersBecomeCapitalsAndTheTimerChecksTheText)
{
    open();
    // Bypasses type(), so nothing in the test calls ValidateMacText() and the button depends on
    // the dialog's own check. The wait ends as soon as that has happened; 2000 ms is just the
    // limit.
    QTest::keyClicks(macText(), "0a-1b-2c-3d-4e-5f");
    EXPECT_EQ(macText()->text(), "0A-1B-2C-3D-4E-5F");
    EXPECT_TRUE(QTest::qWaitFor([&] { return recover()->isEnabled(); }, 2000));
}

TEST_F(RestoreByMacTest, DhcpIsCheckedAtStartAndTheAddressFieldsFollowIt)
{
    open();
    EXPECT_TRUE(dhcp()->isChecked());
    EXPECT_FALSE(anyInputEnabled());
    type("00-0A-1B-2C-3D-4E");
    // A valid MAC enables the DHCP box, yet the address fields stay locked while DHCP is checked.
    // They need both conditions, so the click that clears the box opens them.
    EXPECT_FALSE(field(1017)->isEnabled());
    QTest::mouseClick(dhcp(), Qt::LeftButton);
    for (int id : {1017, 1018, 1019})
        EXPECT_TRUE(field(id)->isEnabled()) << id;
    type("00-0A-1B-2C-3D-4");
    EXPECT_FALSE(anyInputEnabled());
}

TEST_F(RestoreByMacTest, EveryControlIsReachedByTabAndEscapeCancels)
{
    open();
    type("00-0A-1B-2C-3D-4E");
    QTest::mouseClick(dhcp(), Qt::LeftButton);  // the address fields take input only without DHCP
    // The order Tab walks: every enabled, shown control that takes the focus by Tab.
    QSet<QString> reached;
    for (QWidget* widget = dialog->nextInFocusChain(); widget != dialog.get(); widget = widget->nextInFocusChain()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled() || !widget->isVisible())
            continue;
        // The widget that takes the focus can be an inner part without a name of its own, so each
        // named owner below the dialog is credited with being reached.
        for (QWidget* owner = widget; owner != nullptr && owner != dialog.get(); owner = owner->parentWidget())
            if (!owner->objectName().isEmpty())
                reached.insert(owner->objectName());
    }
    for (const char* id : {"1029", "1016", "1020", "1017", "1018", "1019", "2", "1"})
        EXPECT_TRUE(reached.contains(id)) << id;
    QTest::keyClick(macText(), Qt::Key_Return);  // in a field, Enter starts nothing
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->recovering());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// Leaves the calling thread without the two capabilities until destroyed; they stay
// permitted, so they can be raised again.
class WithoutNetworkCapabilities {
public:
    // Version 3 of the capability interface fills two 32-bit sets. CAP_NET_ADMIN is bit 12 and
    // CAP_NET_BIND_SERVICE bit 10, so the mask is 0x1400 and lies wholly in the first element.
    // Just the effective bits are cleared, because the destructor could not get a dropped
    // permitted bit back.
    WithoutNetworkCapabilities()
    {
        syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_NET_ADMIN) | (1u << CAP_NET_BIND_SERVICE));
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutNetworkCapabilities() { syscall(SYS_capset, &m_header, m_saved); }
    bool lowered() const { return m_lowered; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_lowered = false;
};

class RecoveryThroughTheDialog : public RestoreByMacTest {
protected:
    void build(bool moduleTakesConnections)
    {
        if (const auto reason = recoveryTestSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        std::string why;
        network = RecoveryNetwork::make(moduleTakesConnections, why);
        if (!network)
            GTEST_SKIP() << why << " (the test needs CAP_SYS_ADMIN, CAP_NET_ADMIN and the iproute2 tools)";
        // The window lists the interfaces of the namespace it is opened in.
        network->enterPc();
        open({std::chrono::milliseconds(1500), std::chrono::milliseconds(1500), std::chrono::milliseconds(100)});
    }
    void TearDown() override
    {
        // The dialog goes first, while the thread is still in the test's network, since closing it
        // during a recovery puts the table back there. Left to the destructors the order would be
        // reversed: network belongs to the derived class and is destroyed before the base's
        // dialog.
        dialog.reset();
        if (network)
            network->leave();
    }

    void enterStaticSettings()
    {
        type("02-56-48-30-12-34");
        QTest::mouseClick(dhcp(), Qt::LeftButton);
        field(1017)->setAddress({10, 231, 7, 77});
        field(1018)->setAddress({255, 255, 255, 128});
        field(1019)->setAddress({10, 231, 7, 1});
    }

    // Presses "Recover Module..." and waits for the procedure to end.
    void press()
    {
        // The spy is connected before the click, and wait() counts only a signal that arrives
        // while it runs. recovering() right after the click shows that the procedure is still
        // under way, so its end is yet to come.
        QSignalSpy finished(dialog.get(), &RestoreByMAC::recoveryFinished);
        QTest::mouseClick(recover(), Qt::LeftButton);
        EXPECT_TRUE(dialog->recovering());
        EXPECT_FALSE(anyInputEnabled());
        EXPECT_FALSE(macText()->isEnabled());
        ASSERT_TRUE(finished.wait(15000));
    }

    std::unique_ptr<RecoveryNetwork> network;
};

TEST_F(RecoveryThroughTheDialog, ListsTheInterfaceAndRecoversThroughTheSetupMenu)
{
    build(true);
    EXPECT_EQ(dialog->control<QComboBox>(1029)->currentText(), "10.231.7.1");
    enterStaticSettings();
    press();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.shown().empty());
    ASSERT_TRUE(network->module().waitForRecovery(std::chrono::seconds(3)));
    const auto stored = network->module().settings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ip, (Ipv4{10, 231, 7, 77}));
    EXPECT_EQ(stored->netmask, (Ipv4{255, 255, 255, 128}));
    EXPECT_EQ(network->tableNow(), network->tableBefore());
}

TEST_F(RecoveryThroughTheDialog, RecoversByBroadcastWithDhcpAndSaysSo)
{
    // A module that takes no connections leaves the broadcast as the way to recover it. DHCP keeps
    // its initial check, so the MAC is the one input needed.
    build(false);
    type("02-56-48-30-12-34");
    press();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text.toStdString(), text::kBroadcastSent);
    ASSERT_TRUE(network->module().waitForRecovery(std::chrono::seconds(2)));
    EXPECT_TRUE(network->module().settings()->dhcp);
    EXPECT_EQ(network->tableNow(), network->tableBefore());
}

TEST_F(RecoveryThroughTheDialog, SilentModuleEndsCancelledWithItsMessage)
{
    build(true);
    network->module().setFault(velkorsim::ethernet::MenuFault::NeverAnswers);
    enterStaticSettings();
    press();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text.toStdString(), text::kNoResponse);
    EXPECT_EQ(network->tableNow(), network->tableBefore());
}

TEST_F(RecoveryThroughTheDialog, EscapeMidWayCancelsQuietlyAndPutsTheTableBack)
{
    build(true);
    network->module().setFault(velkorsim::ethernet::MenuFault::NeverAnswers);
    enterStaticSettings();
    QSignalSpy finished(dialog.get(), &RestoreByMAC::recoveryFinished);
    QTest::mouseClick(recover(), Qt::LeftButton);
    // 300 ms lies well inside the 1500 ms waits given in build(), so Escape arrives while the
    // dialog still waits for the silent module.
    QTest::qWait(300);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(network->tableNow(), network->tableBefore());
}

TEST_F(RecoveryThroughTheDialog, ClosingTheWindowMidWayPutsTheTableBack)
{
    build(true);
    network->module().setFault(velkorsim::ethernet::MenuFault::NeverAnswers);
    enterStaticSettings();
    QTest::mouseClick(recover(), Qt::LeftButton);
    ASSERT_TRUE(dialog->recovering());
    QTest::qWait(300);
    // The table is compared straight after this, with no event loop in between, so the destructor
    // itself has to end the recovery and put the table back.
    dialog.reset();
    EXPECT_EQ(network->tableNow(), network->tableBefore());
    EXPECT_FALSE(network->module().settings());
}

TEST_F(RecoveryThroughTheDialog, MissingPermissionsAreNamedBeforeAnythingChanges)
{
    build(true);
    enterStaticSettings();
    // Lowered after build(), which needs the capabilities to set up the network. As a local it is
    // destroyed before TearDown() runs, so they are back when the network is left.
    WithoutNetworkCapabilities lowered;
    ASSERT_TRUE(lowered.lowered());
    QTest::mouseClick(recover(), Qt::LeftButton);
    EXPECT_FALSE(dialog->recovering());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.shown()[0].text.contains("CAP_NET_ADMIN"));
    EXPECT_TRUE(messages.shown()[0].text.contains("CAP_NET_BIND_SERVICE"));
    EXPECT_TRUE(messages.shown()[0].text.contains("setcap"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(network->tableNow(), network->tableBefore());
}

} // namespace
