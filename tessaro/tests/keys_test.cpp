// Keyboard and mouse do only what the user meant: Enter and Escape never close the window,
// whatever has the focus, and the keyboard alone walks the tabs without opening anything.
#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Starts the window in the active state that keyboard focus depends on, and collects the controls
// that keys can be sent to.
class Keys : public TessaroWindow {
protected:
    void startActive(const std::vector<SimulatedModule>& lineModules)
    {
        startWindow(lineModules);
        // Qt gives a widget keyboard focus only inside the active window, so the tests wait for
        // activation before they call setFocus() or read focusWidget().
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Every control of the shown page that Tab can reach.
    std::vector<QWidget*> tabStops(int type) const
    {
        // Children of an unselected tab are not visible, so the tab must be selected first or the
        // list comes back empty. The order is that of the object tree, not the order in which Tab
        // visits the controls.
        std::vector<QWidget*> stops;
        for (QWidget* child : window->page(type)->findChildren<QWidget*>())
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled())
                stops.push_back(child);
        return stops;
    }
};

TEST_F(Keys, EnterAndEscapeKeepTheWindowOpenWhateverHasTheFocus)
{
    startActive({{420, 1}});
    openLine();
    readModule(1);
    // The loop below selects this tab, so it must have been added by reading the module.
    ASSERT_NE(window->page(TAB_DIGITAL_IO), nullptr);
    // The spy catches a dialog that finishes at any point in the loop, in addition to the
    // visibility check after each key.
    QSignalSpy finished(window.get(), &QDialog::finished);

    for (int type : {TAB_HOST, TAB_MODULE, TAB_DIGITAL_IO}) {
        selectTab(type);
        std::vector<QWidget*> targets = tabStops(type);
        ASSERT_FALSE(targets.empty());
        // The tab bar is not a descendant of any page, so tabStops() cannot find it; it and the
        // window's own button are added by hand.
        targets.push_back(window->tabs()->tabBar());
        targets.push_back(window->control<QPushButton>(1));
        for (QWidget* target : targets)
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                // Enter on the focused "Close Tessaro" presses it, as it should.
                if (key != Qt::Key_Escape && target == window->controlWidget(1))
                    continue;
                SCOPED_TRACE(testing::Message() << "tab " << type << ", " << target->metaObject()->className()
                                                << " " << target->objectName().toStdString() << ", key " << key);
                target->setFocus();
                QTest::keyClick(target, key);
                // A closed window would make the remaining keys meaningless, so the test stops
                // here and the trace names the tab, control and key.
                ASSERT_TRUE(window->isVisible());
            }
    }
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(Keys, EscapeAfterSpaceOnGetModuleSettingsKeepsTheWindowAndTheFocus)
{
    startActive({{410, 1}});
    openLine();
    readModule(1);
    auto* get = module().control<QPushButton>(TabPage0::kGetSettingsId);
    get->setFocus();
    // Space presses the focused button, so the module is read without the mouse.
    QTest::keyClick(get, Qt::Key_Space);
    settle();
    // Proves that the key really started a read; otherwise the Escape below would test an idle
    // window.
    ASSERT_EQ(window->session().slaveId(), 1);
    EXPECT_EQ(QApplication::focusWidget(), get) << "reading the module moves the focus nowhere";

    // The key goes to whatever holds the focus now, not to the button by name, as a real key press
    // would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Keys, TheKeyboardAloneWalksHostModuleDigitalIoAndBack)
{
    startActive({{410, 1}});
    openLine();
    selectTab(TAB_HOST);
    // Kept for comparison at the end: the same handle then shows that walking the tabs did not
    // open another link.
    const int port = window->session().link().getCommHandle();

    // Host tab bar -> Module Configuration, into the page, slave 1, "Get Module Settings".
    QTabBar* bar = window->tabs()->tabBar();
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    ASSERT_EQ(window->tabTypeAt(window->tabs()->currentIndex()), TAB_MODULE);
    QTest::keyClick(bar, Qt::Key_Tab);
    auto* slaveIds = module().control<QComboBox>(TabPage0::kSlaveIdListId);
    ASSERT_EQ(QApplication::focusWidget(), slaveIds);
    // Home selects the first entry of the list, which is slave 1.
    QTest::keyClick(slaveIds, Qt::Key_Home);
    ASSERT_EQ(slaveIds->currentText(), "1");
    auto* get = module().control<QPushButton>(TabPage0::kGetSettingsId);
    // The loop also ends when the focus leaves the page, so a button that Tab cannot reach fails
    // the assertion below instead of looping through the rest of the window.
    while (QApplication::focusWidget() != get && module().isAncestorOf(QApplication::focusWidget()))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), get);
    QTest::keyClick(get, Qt::Key_Space);
    settle();
    ASSERT_NE(window->page(TAB_DIGITAL_IO), nullptr);
    // Taken after the read, because reading the module is what adds the I/O tabs; the walk back
    // must leave this set unchanged.
    const std::vector<TabType> tabs = tabTypes();

    // Ctrl+Tab to Digital IO, Escape there, and Ctrl+Shift+Tab back to the Host tab.
    QTest::keyClick(get, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(window->tabTypeAt(window->tabs()->currentIndex()), TAB_DIGITAL_IO);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Two steps lead from Digital IO over Module Configuration to Host. Qt reports Shift+Tab as
    // Key_Backtab, hence that key together with both modifiers.
    for (int step = 0; step < 2; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->tabTypeAt(window->tabs()->currentIndex()), TAB_HOST);

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tabTypes(), tabs);
    EXPECT_EQ(window->session().link().getCommHandle(), port) << "the link is the one chosen";
    EXPECT_EQ(window->session().slaveId(), 1);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
