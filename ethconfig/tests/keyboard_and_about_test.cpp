// The main window worked from the keyboard alone, and the ways to its about box.
#include "about_dlg.h"
#include "main_window_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace ethconfig::testing;

namespace {

// The control id of the widget that has the focus, or of the control it is part of.
int focusedId()
{
    for (QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
        bool isNumber = false;
        const int id = widget->objectName().toInt(&isNumber);
        if (isNumber)
            return id;
    }
    return 0;
}

// Waits for the modal window that `action` opens, notes what `inspect` reads from it and closes
// it. The wait runs inside that window's own event loop; a mnemonic presses its button a
// moment after the key, so the window may open after `action` has returned.
void whileModalOpens(const std::function<void()>& action, const std::function<void(QWidget&)>& inspect)
{
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || qobject_cast<CEthernetConfigDlg*>(modal) != nullptr)
            return;
        poll.stop();
        inspect(*modal);
        modal->close();
    });
    poll.start();
    action();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !poll.isActive(); })) << "no modal window opened";
}

class KeyboardTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        segment.add(moduleSettings(1, 1, "Boiler"));
        segment.add(moduleSettings(2, 1, "Pump"));
        open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void key(Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), pressed, modifiers);
    }

    std::vector<int> tabStops()
    {
        list()->setFocus(Qt::TabFocusReason);
        std::vector<int> visited{focusedId()};
        for (int step = 0; step < 12; ++step) {
            key(Qt::Key_Tab);
            if (focusedId() == visited.front())
                break;
            visited.push_back(focusedId());
        }
        return visited;
    }
};

TEST_F(KeyboardTest, TabReachesEveryUsableControlInReadingOrderAndComesBack)
{
    EXPECT_EQ(tabStops(), (std::vector<int>{1000, 1008, 1013, 1041}));  // the settings wait for a module

    key(Qt::Key_Space);  // on the list's current row
    EXPECT_EQ(tabStops(), (std::vector<int>{1000, 1008, 1013, 1001, 1002, 1003, 1004, 1005, 1007, 1041}));
}

TEST_F(KeyboardTest, FocusEnteringTheListSelectsAndShowsNothing)
{
    name()->setFocus();
    list()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_TRUE(mac()->text().isEmpty());
    EXPECT_FALSE(name()->isEnabled());
}

TEST_F(KeyboardTest, SpaceShowsTheCurrentRowAndMovingTheRowShowsItsModule)
{
    segment.add(moduleSettings(3, 3, "Radio"));
    search();
    list()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);  // the row a search leaves current
    EXPECT_EQ(mac()->text(), "02-56-48-20-00-01");

    struct Move {
        Qt::Key key;
        const char* mac;
        const char* name;
        bool wireless;
    };
    const Move moves[] = {
        {Qt::Key_Down, "02-56-48-20-00-02", "Pump", false},
        {Qt::Key_End, "02-56-48-20-00-03", "Radio", true},
        {Qt::Key_Up, "02-56-48-20-00-02", "Pump", false},
        {Qt::Key_Home, "02-56-48-20-00-01", "Boiler", false},
    };
    for (const Move& move : moves) {
        key(move.key);
        EXPECT_EQ(mac()->text(), move.mac) << move.name;
        EXPECT_EQ(name()->text(), move.name);
        EXPECT_TRUE(field(1001)->isEnabled()) << move.name;
        EXPECT_EQ(button(1022)->isEnabled(), move.wireless) << move.name;
    }

    // Apply acts on the highlighted module, with no complaint about a mismatch.
    key(Qt::Key_Down);
    name()->setText("Pump 2");
    apply();
    EXPECT_TRUE(messages.shown().empty());
    ASSERT_EQ(segment.modules().heardSettings().size(), 1u);
    EXPECT_EQ(segment.modules().heardSettings()[0].mac, (Mac{0x02, 0x56, 0x48, 0x20, 0x00, 0x02}));
    EXPECT_EQ(segment.modules().heardSettings()[0].name, "Pump 2");
}

TEST_F(KeyboardTest, EnterInAFieldAndEscapeDoNothingWhileEnterPressesTheFocusedButton)
{
    QSignalSpy finished(window.get(), &QDialog::finished);
    list()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    name()->setFocus();
    name()->setText("Kessel");
    key(Qt::Key_Return);
    key(Qt::Key_Enter);
    key(Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(segment.modules().searchesHeard(), 1u);
    EXPECT_TRUE(segment.modules().heardSettings().empty());
    EXPECT_EQ(name()->text(), "Kessel");

    button(1007)->setFocus();
    key(Qt::Key_Return);
    waitForSearch();
    ASSERT_EQ(segment.modules().heardSettings().size(), 1u);
    EXPECT_EQ(segment.modules().heardSettings()[0].name, "Kessel");
}

TEST_F(KeyboardTest, AButtonKeepsTheFocusThroughTheWorkItStarts)
{
    // Search and Apply are disabled while they work; a second key press must not land on
    // whatever control the focus moved on to.
    button(1008)->setFocus();
    key(Qt::Key_Space);
    key(Qt::Key_Space);  // lands on the empty list while the search runs
    waitForSearch();
    EXPECT_EQ(focusedId(), 1008);
    EXPECT_EQ(segment.modules().searchesHeard(), 2u);
    key(Qt::Key_Space);
    waitForSearch();
    EXPECT_EQ(segment.modules().searchesHeard(), 3u);

    list()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    name()->setText("Kessel");
    button(1007)->setFocus();
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    waitForSearch();
    ASSERT_EQ(segment.modules().heardSettings().size(), 1u);
    EXPECT_EQ(focusedId(), 1007);  // the module is shown again, so Apply is usable again
}

TEST_F(KeyboardTest, TheAboutBoxOpensFromItsButtonByMouseAndByItsAltKey)
{
    const std::vector<std::function<void()>> ways = {
        [&] { QTest::mouseClick(button(1041), Qt::LeftButton); },
        [&] { key(Qt::Key_O, Qt::AltModifier); },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(&way == &ways.front() ? "mouse" : "Alt+O");
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QString caption, version;
        whileModalOpens(way, [&](QWidget& about) {
            caption = about.windowTitle();
            version = about.findChild<QLabel*>(QStringLiteral("1101"))->text();
        });
        EXPECT_EQ(caption, "About ethconfig");
        EXPECT_EQ(version, "Version 1.3.0.0");
    }
    EXPECT_TRUE(window->isVisible());
}

TEST_F(KeyboardTest, TheWindowsContextMenuOffersTheAboutBoxAndF1IsLeftToHelp)
{
    QStringList entries;
    QString caption;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        poll.stop();
        for (QAction* action : menu->actions()) {
            entries << action->text();
            EXPECT_TRUE(action->shortcut().isEmpty());
        }
        // Choosing the entry with the keyboard opens the box inside the menu's own loop.
        whileModalOpens([&] { QTest::keyClick(menu, Qt::Key_A); },
                        [&](QWidget& about) { caption = about.windowTitle(); });
    });
    poll.start();
    // A right click on the list, which has no menu of its own, reaches the window's.
    const QPoint spot(10, list()->viewport()->height() - 5);
    QContextMenuEvent request(QContextMenuEvent::Mouse, spot, list()->viewport()->mapToGlobal(spot));
    QApplication::sendEvent(list()->viewport(), &request);

    EXPECT_EQ(entries, QStringList{"&About ethconfig..."});
    EXPECT_EQ(caption, "About ethconfig");
}

} // namespace
