// "Recover Module..." as the user meets it in the main window, on a computer of the test's own
// (a fresh network namespace) with the demonstration's modules that lost their address: what
// the window says and shows once the dialog has closed, and which window then has the
// keyboard. The latter only a window manager decides: those tests run through
// ui/testing/run_with_window_manager and skip elsewhere.
#include "demo_modules.h"
#include "ethernet_config_dlg.h"
#include "recovery_network.h"
#include "restore_by_mac.h"

#include "ui/ipv4_field.h"
#include "ui/message_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

using namespace ethconfig;

namespace {

// The main thread, where the widgets live, in a network namespace of its own until destroyed.
class ComputerOfItsOwn {
public:
    ComputerOfItsOwn() : m_home(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        m_entered = m_home >= 0 && ::unshare(CLONE_NEWNET) == 0;
    }
    ~ComputerOfItsOwn()
    {
        if (m_entered)
            ::setns(m_home, CLONE_NEWNET);
        if (m_home >= 0)
            ::close(m_home);
    }
    bool entered() const { return m_entered; }

private:
    int m_home;
    bool m_entered = false;
};

class RecoveryFromTheMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = ethconfig::testing::recoveryTestSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        if (!m_computer.entered())
            GTEST_SKIP() << "a network namespace could not be made (the test needs CAP_SYS_ADMIN)";
        auto demo = RecoveryDemo::start(CETH_SERVICE_PORT);
        if (!demo)
            GTEST_SKIP() << demo.error() << " (the test needs CAP_NET_ADMIN and the iproute2 tools)";
        m_demo = std::move(demo.value());

        EthernetConfigOptions options;
        options.ethernet = demoEthernetService(CETH_SERVICE_PORT, m_demo.get());
        options.ethernet.answerWindow = std::chrono::milliseconds(500);
        // The recovered module restarts while the progress bar runs (0.4 seconds).
        options.progressStep = std::chrono::milliseconds(2);
        options.recovery = {std::chrono::milliseconds(1500), std::chrono::milliseconds(1500),
                            std::chrono::milliseconds(100)};
        m_window = std::make_unique<CEthernetConfigDlg>(options);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->searching(); }, 10000));
    }
    void TearDown() override
    {
        m_window.reset();
        m_demo.reset();  // before the computer's namespace goes
    }

    // Presses "Recover Module..." and fills the dialog as a user does: the interface, the
    // MAC text and fixed settings (`address` in a /24 with its .1 as gateway), then presses
    // the dialog's "Recover Module...". `onMessage` sees each message box the recovery shows
    // (with no recorder installed, a real one) and closes it. Returns once the dialog has closed.
    void recover(const QString& interface, const QString& mac, ui::Ipv4Octets address,
                 const std::function<void(QWidget&)>& onMessage = {})
    {
        bool pressed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<RestoreByMAC*>(modal); dialog != nullptr && !pressed) {
                // Once its message boxes have closed: the window they return to.
                QObject::connect(dialog, &RestoreByMAC::recoveryFinished, dialog,
                                 [this, dialog] { m_focusAfterMessages = dialog->focusWidget() != nullptr; });
                dialog->control<QComboBox>(1029)->setCurrentText(interface);
                QTest::keyClicks(dialog->control<QLineEdit>(1016), mac);
                dialog->ValidateMacText();
                QTest::mouseClick(dialog->control<QCheckBox>(1020), Qt::LeftButton);
                dialog->control<ui::Ipv4Field>(1017)->setAddress(address);
                dialog->control<ui::Ipv4Field>(1018)->setAddress({255, 255, 255, 0});
                dialog->control<ui::Ipv4Field>(1019)->setAddress({address[0], address[1], address[2], 1});
                pressed = true;
                QTest::mouseClick(dialog->control<QPushButton>(1), Qt::LeftButton);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && onMessage) {
                poll.stop();  // the box's own event loop runs this; one box at a time
                onMessage(*box);
                poll.start();
            }
        });
        poll.start(20);
        QTest::mouseClick(m_window->control<QPushButton>(1013), Qt::LeftButton);
        EXPECT_TRUE(pressed) << "the recovery dialog did not open";
    }

    QString status() { return m_window->control<QLabel>(1040)->text(); }
    QTreeWidget* list() { return m_window->control<QTreeWidget>(1000); }

    bool m_focusAfterMessages = false;
    ComputerOfItsOwn m_computer;
    std::unique_ptr<RecoveryDemo> m_demo;
    std::unique_ptr<CEthernetConfigDlg> m_window;
};

TEST_F(RecoveryFromTheMainWindow, ASetupMenuRecoveryIsSaidOnTheStatusLineAndItsModuleSelected)
{
    ui::MessageRecorder messages;
    ASSERT_EQ(list()->topLevelItemCount(), 0);  // lost modules answer no search
    recover("10.231.77.1", "02-56-48-10-00-11", {10, 231, 77, 40});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->searching(); }, 10000));

    EXPECT_TRUE(messages.shown().empty()) << messages.shown().front().text.toStdString();
    EXPECT_EQ(status(), "Module 02-56-48-10-00-11 took its new settings through its setup menu.");
    ASSERT_EQ(list()->selectedItems().size(), 1);
    EXPECT_EQ(list()->selectedItems()[0]->text(3), "02-56-48-10-00-11");
    EXPECT_EQ(list()->selectedItems()[0]->text(2), "10 . 231 . 77 . 40");
    EXPECT_EQ(m_window->control<QLineEdit>(1006)->text(), "02-56-48-10-00-11");
}

TEST_F(RecoveryFromTheMainWindow, ABroadcastRecoveryLeavesTheListAsItWasAndTheDialogSaysIt)
{
    ui::MessageRecorder messages;
    recover("10.231.78.1", "02-56-48-10-00-12", {10, 231, 78, 40});
    EXPECT_FALSE(m_window->searching());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text.toStdString(), recovery_text::kBroadcastSent);
    EXPECT_TRUE(status().isEmpty());
}

// Only a window manager gives a window the keyboard, so only under one can a test see that
// nothing holds it.
class UnderAWindowManager : public RecoveryFromTheMainWindow {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a window manager: the ctest entry ethconfig_tests.UnderAWindowManager runs it "
                            "through ui/testing/run_with_window_manager";
        RecoveryFromTheMainWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    // True once the main window is the active window and one of its controls has the focus.
    bool mainWindowHasTheKeyboard()
    {
        return QTest::qWaitFor(
            [&] {
                QWidget* focus = QApplication::focusWidget();
                return QApplication::activeWindow() == m_window.get() && focus != nullptr &&
                       focus->window() == m_window.get();
            },
            3000);
    }
};

TEST_F(UnderAWindowManager, TheMainWindowHasTheKeyboardAfterTheRecoverysMessage)
{
    QString shown;
    recover("10.231.78.1", "02-56-48-10-00-12", {10, 231, 78, 40}, [&](QWidget& box) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        shown = qobject_cast<QMessageBox*>(&box)->text();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(shown.toStdString(), recovery_text::kBroadcastSent);
    // Its controls all disabled, the dialog holds the focus itself, so that it takes keys
    // when the window manager gives it back after the box.
    EXPECT_TRUE(m_focusAfterMessages);
    EXPECT_TRUE(mainWindowHasTheKeyboard());
    EXPECT_EQ(QApplication::focusWidget(), m_window->control<QPushButton>(1013));
}

TEST_F(UnderAWindowManager, TheMainWindowHasTheKeyboardAfterAQuietRecovery)
{
    recover("10.231.77.1", "02-56-48-10-00-11", {10, 231, 77, 41});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->searching(); }, 10000));
    EXPECT_FALSE(status().isEmpty());
    EXPECT_TRUE(mainWindowHasTheKeyboard());
}

} // namespace
