// Tessaro's windows under a real window manager (openbox on Xvfb, through
// ui/testing/run_with_window_manager), run as the program runs them and worked with real keys
// and clicks: the main window is an ordinary window, so the updater's window, the Bus
// Monitor and the Trend window take input beside it; the updater's window lands whole on the screen, even from a
// main window in a corner; closing the main window while an updater writes asks first, and
// then ends the program.
#include "bus_monitor.h"
#include "tessaro_app.h"
#include "trend_window.h"
#include "updater_window.h"
#include "window_fixture.h"

#include <window_manager_testing.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

constexpr int kCloseTessaroId = 1;

class ProgramWindows : public TessaroWindow {
protected:
    void SetUp() override
    {
        if (std::optional<std::string> why = wmtest::whyNotUnderWindowManager())
            GTEST_SKIP() << *why;
        ASSERT_TRUE(folder.isValid());
    }

    // Runs Tessaro's main window as the program does, and `body` inside its run once it
    // shows, with the fixture's `window` pointing at it. True when the program ended by
    // itself after `body`, which closes the main window; otherwise the test ends it.
    bool runProgram(const std::function<void()>& body)
    {
        bool endedByItself = true;
        QTimer goneOn;
        goneOn.setSingleShot(true);
        // Only a program that does not end waits this out; a sanitizer's build ends slowly.
        goneOn.setInterval(15s);
        QObject::connect(&goneOn, &QTimer::timeout, qApp, [&endedByItself] {
            endedByItself = false;
            QCoreApplication::quit();
        });
        QTimer::singleShot(0, qApp, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<CTessaroDlg*>(widget))
                    window.reset(main);
            if (window && QTest::qWaitForWindowActive(window.get()))
                body();
            else
                ADD_FAILURE() << "the program's main window did not show";
            // The program's own window: it goes when the program ends.
            (void)window.release();
            goneOn.start();
        });
        CTessaroApp::InitInstance({});
        return endedByItself;
    }

    void clickCloseTessaro()
    {
        ASSERT_TRUE(wmtest::click(*window->control<QPushButton>(kCloseTessaroId)));
        EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }, 5s)) << "\"Close Tessaro\" took no click";
    }
    // The title bar's close box, as the window manager works it; a window over the main
    // window's button leaves it alone.
    void closeByWindowManager() { ASSERT_TRUE(wmtest::pressKeys(*window, QStringLiteral("alt+F4"))); }

    UpdaterWindow* startWaitingUpdater()
    {
        EXPECT_EQ(window->startUpdater(updaterWaitingForAKey(folder)), QString());
        UpdaterWindow* updater = window->updaterWindow();
        if (updater == nullptr || !QTest::qWaitForWindowExposed(updater))
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return updater->output().toPlainText().contains("Press any key"); }, 10s));
        return updater;
    }

    // A window beside the main one takes a click on its "Pause" button.
    void clickPause(QWidget& beside)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&beside));
        auto* pause = beside.findChild<QPushButton*>(QStringLiteral("pause"));
        ASSERT_NE(pause, nullptr);
        ASSERT_TRUE(wmtest::click(*pause));
        EXPECT_TRUE(waitUntil([&] { return pause->isChecked(); }, 5s)) << "its Pause button took no click";
    }

    QTemporaryDir folder;
};

TEST_F(ProgramWindows, TheUpdatersWindowTakesKeysAndClicksAndLandsOnTheScreen)
{
    const bool ended = runProgram([&] {
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the main window blocks the others";
        // In the screen's bottom right corner, a window centred over it would hang off.
        const QRect screen = window->screen()->availableGeometry();
        ASSERT_TRUE(waitUntil([&] {
            const QPoint off = screen.bottomRight() - window->frameGeometry().bottomRight();
            if (off.isNull())
                return true;
            window->move(window->pos() + off);
            return false;
        }, 5s));

        UpdaterWindow* updater = startWaitingUpdater();
        ASSERT_NE(updater, nullptr);
        EXPECT_TRUE(screen.contains(updater->frameGeometry()))
            << updater->frameGeometry().x() << "," << updater->frameGeometry().y() << " "
            << updater->frameGeometry().width() << "x" << updater->frameGeometry().height();

        QSignalSpy finished(updater, &UpdaterWindow::updaterFinished);
        ASSERT_TRUE(wmtest::pressKeys(*updater, QStringLiteral("x")));
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 5s)) << "the updater's window took no key";
        EXPECT_EQ(finished.at(0).at(0).toInt(), 1);

        QPointer<UpdaterWindow> watched = updater;
        ASSERT_TRUE(wmtest::click(*updater->findChild<QPushButton*>()));
        EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }, 5s)) << "its Close button took no click";
        clickCloseTessaro();
    });
    EXPECT_TRUE(ended) << "the program went on after its main window closed";
}

TEST_F(ProgramWindows, ClosingTheMainWindowWhileAnUpdaterWritesAsksAndThenEndsTheProgram)
{
    QPointer<UpdaterWindow> updater;
    const bool ended = runProgram([&] {
        updater = startWaitingUpdater();
        ASSERT_NE(updater, nullptr);
        messages.scriptAnswer(ui::MessageAnswer::No);
        closeByWindowManager();
        ASSERT_TRUE(waitUntil([&] { return messages.shown().size() == 1; }, 5s)) << "closing did not ask";
        EXPECT_TRUE(messages.shown()[0].text.startsWith(QLatin1String("The updater is still writing to the module.")));
        EXPECT_TRUE(window->isVisible());
        ASSERT_TRUE(updater);
        EXPECT_TRUE(updater->running());

        messages.scriptAnswer(ui::MessageAnswer::Yes);
        closeByWindowManager();
        EXPECT_EQ(messages.shown().size(), 2u);
    });
    EXPECT_TRUE(ended) << "the program went on after its main window closed";
    EXPECT_TRUE(updater.isNull());
}

TEST_F(ProgramWindows, TheBusMonitorTakesKeysAndClicksBesideTheMainWindow)
{
    const bool ended = runProgram([&] {
        ASSERT_TRUE(wmtest::pressKeys(*window, QStringLiteral("ctrl+b")));
        ASSERT_TRUE(waitUntil([&] { return window->busMonitor() != nullptr; }, 5s));
        clickPause(*window->busMonitor());
        closeByWindowManager();
    });
    EXPECT_TRUE(ended) << "the program went on after its main window closed";
}

TEST_F(ProgramWindows, TheTrendWindowAndTheMainWindowBothTakeInput)
{
    const bool ended = runProgram([&] {
        ASSERT_TRUE(wmtest::pressKeys(*window, QStringLiteral("ctrl+t")));
        ASSERT_TRUE(waitUntil([&] { return window->trendWindow() != nullptr; }, 5s));
        clickPause(*window->trendWindow());
        // The main window, behind it, still takes keys: its Bus Monitor opens.
        ASSERT_TRUE(wmtest::click(*window->tabs()->tabBar()));
        ASSERT_TRUE(wmtest::pressKeys(*window, QStringLiteral("ctrl+b")));
        ASSERT_TRUE(waitUntil([&] { return window->busMonitor() != nullptr; }, 5s)) << "the main window took no key";
        // Shown and active before the main window is activated again, so that the close that
        // follows goes to the main window and not to a window activated late.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->busMonitor()));
        ASSERT_TRUE(wmtest::activate(*window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        closeByWindowManager();
    });
    EXPECT_TRUE(ended) << "the program went on after its main window closed";
}

} // namespace
