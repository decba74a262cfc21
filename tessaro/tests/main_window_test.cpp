// The tab host: which tabs exist, which page is shown, who owns the pages; the about box.
#include "about_dlg.h"
#include "tessaro_dlg.h"

#include <ui/logo_image.h>
#include <ui/message_service.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Device pages talk to a module as soon as they are shown; without one they may say so.
class MainWindow : public testing::Test {
protected:
    // As a fixture member it is built before the window a test creates in its body and destroyed
    // after it, so it covers the window's whole life.
    ui::MessageRecorder messages;
};

// Reads the types by index, so the result is in display order and a comparison checks the order
// and number of tabs as well as their types.
std::vector<TabType> typesOf(const CTessaroDlg& window)
{
    std::vector<TabType> types;
    for (int index = 0; index < window.tabs()->count(); ++index)
        types.push_back(window.tabTypeAt(index));
    return types;
}

TEST_F(MainWindow, StartsWithTheHostTabSelectedAndNoModule)
{
    CTessaroDlg window;
    EXPECT_EQ(window.windowTitle(), "Varnholt Systems Inc - Tessaro");
    EXPECT_EQ(window.control<QPushButton>(1)->text(), "Close Tessaro");
    ASSERT_EQ(window.tabs()->count(), 1);
    EXPECT_EQ(window.tabs()->tabText(0), "Host PC Configuration");
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    EXPECT_STREQ(window.page(TAB_HOST)->metaObject()->className(), "TabPage2");
    EXPECT_EQ(window.session().slaveId(), -1);
    EXPECT_EQ(window.session().linkKind(), 0);
    EXPECT_EQ(window.session().baudRate(), 0u);
    EXPECT_TRUE(window.session().linkAddress().isEmpty());
}

// Three AddTab calls leave one new tab: the second has another type but the same label, and the
// third repeats the first.
TEST_F(MainWindow, ATabWhoseLabelExistsIsNotAddedAgain)
{
    CTessaroDlg window;
    window.AddTab(TAB_ANALOG_IO, false);
    QWidget* analogPage = window.page(TAB_ANALOG_IO);
    window.AddTab(TAB_DA_OUTPUTS, false);
    window.AddTab(TAB_ANALOG_IO, false);

    EXPECT_EQ(typesOf(window), (std::vector<TabType>{TAB_HOST, TAB_ANALOG_IO}));
    EXPECT_EQ(window.page(TAB_DA_OUTPUTS), analogPage) << "both types share the label";
    EXPECT_EQ(window.tabs()->currentIndex(), 0) << "tabs are added hidden";
}

TEST_F(MainWindow, RemovingAnAbsentTabRemovesNothing)
{
    CTessaroDlg window;
    window.AddTab(TAB_MODULE, false);
    window.RemoveTab(TAB_ADVANCED);
    EXPECT_EQ(typesOf(window), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));
}

TEST_F(MainWindow, RemovingDeviceTabsSelectsTheLastTabLeft)
{
    CTessaroDlg window;
    window.RemoveDeviceTabs();
    EXPECT_EQ(typesOf(window), std::vector<TabType>{TAB_HOST});
    EXPECT_EQ(window.tabs()->currentIndex(), 0);

    window.AddTab(TAB_MODULE, false);
    for (int type : {TAB_DIGITAL_IO, TAB_ADVANCED, TAB_AD_INPUTS, TAB_PROGRAMMABLE_IO, TAB_DA_OUTPUTS})
        window.AddTab(type, false);
    // Indexes 0 and 1 are the host and module tabs, so index 3 is a device tab and the selected
    // tab itself is removed. Two tabs remain, and the last of them has index 1.
    window.tabs()->setCurrentIndex(3);
    window.RemoveDeviceTabs();
    EXPECT_EQ(typesOf(window), (std::vector<TabType>{TAB_HOST, TAB_MODULE}));
    EXPECT_EQ(window.tabs()->currentIndex(), 1);
}

TEST_F(MainWindow, OnlyTheSelectedPageIsEnabled)
{
    CTessaroDlg window;
    // Qt reports a child as visible only when its window is shown, so the isVisible checks below
    // need this.
    window.show();
    window.AddTab(TAB_MODULE, false);
    window.AddTab(TAB_DIGITAL_IO, false);
    EXPECT_TRUE(window.page(TAB_HOST)->isEnabled());
    EXPECT_FALSE(window.page(TAB_MODULE)->isEnabled());
    EXPECT_FALSE(window.page(TAB_DIGITAL_IO)->isEnabled());

    window.tabs()->setCurrentIndex(2);
    EXPECT_FALSE(window.page(TAB_HOST)->isEnabled());
    EXPECT_FALSE(window.page(TAB_HOST)->isVisible());
    EXPECT_TRUE(window.page(TAB_DIGITAL_IO)->isEnabled());
    EXPECT_TRUE(window.page(TAB_DIGITAL_IO)->isVisible());
}

TEST_F(MainWindow, DestroyingTheWindowDestroysEveryPageOnce)
{
    // Declared outside the inner scope because the destroyed signals fire while the window is
    // being destroyed and still write to it.
    std::map<QObject*, int> destroyed;
    {
        CTessaroDlg window;
        // The host page plus four added ones, less the removed one, gives the four counted below.
        for (int type : {TAB_MODULE, TAB_DIGITAL_IO, TAB_ADVANCED, TAB_ANALOG_IO})
            window.AddTab(type, false);
        window.RemoveTab(TAB_ADVANCED);
        for (int index = 0; index < window.tabs()->count(); ++index) {
            QWidget* page = window.tabs()->widget(index);
            destroyed[page] = 0;
            // The page is captured by value because the loop variable is gone by the time the
            // signal fires; afterwards the pointer serves just as a map key.
            QObject::connect(page, &QObject::destroyed, [&destroyed, page] { ++destroyed[page]; });
        }
    }
    ASSERT_EQ(destroyed.size(), 4u);
    for (const auto& [page, count] : destroyed)
        EXPECT_EQ(count, 1);
}

// Runs `action` and names the modal window it opened, closing it; empty when none opened.
QString modalOpenedBy(const std::function<void()>& action)
{
    QString opened;
    QTimer closer;
    // A modal dialog blocks the action in its own event loop, and this timer still fires there.
    // Closing the dialog ends that loop and lets the action return, so the timer has to be started
    // first.
    QObject::connect(&closer, &QTimer::timeout, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    closer.start(5);
    action();
    return opened;
}

// Stores what OnSysCommand returned in handled, which is set once the dialog has been closed.
QString modalOpenedBy(CTessaroDlg& window, unsigned command, bool& handled)
{
    return modalOpenedBy([&] { handled = window.OnSysCommand(command); });
}

TEST_F(MainWindow, SystemCommands16To31OpenTheAboutBox)
{
    CTessaroDlg window;
    window.show();
    // Both ends of the accepted range; 32 below is the first value past it. Each time handled
    // starts as the opposite of what is expected, so a stale value fails the check.
    for (unsigned command : {16u, 31u}) {
        bool handled = false;
        EXPECT_EQ(modalOpenedBy(window, command, handled), "CAboutDlg") << command;
        EXPECT_TRUE(handled);
    }
    bool handled = true;
    EXPECT_EQ(modalOpenedBy(window, 32, handled), "");
    EXPECT_FALSE(handled);
    // The window's menu: the about item, and the Bus Monitor and Trend windows beside it.
    ASSERT_EQ(window.actions().size(), 3);
    EXPECT_EQ(window.actions()[0]->text(), "&About Tessaro...");
    EXPECT_EQ(window.actions()[1]->text(), "&Bus Monitor...");
    EXPECT_EQ(window.actions()[2]->text(), "&Trend...");
}

TEST_F(MainWindow, TheAboutButtonOpensTheAboutBox)
{
    CTessaroDlg window;
    window.show();
    auto* about = window.control<QPushButton>(1145);
    EXPECT_EQ(about->text(), "&About...");
    EXPECT_EQ(modalOpenedBy([about] { about->click(); }), "CAboutDlg");
}

TEST_F(MainWindow, AboutBoxNamesBothVersions)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), "About Tessaro");
    // Matches the form and not the numbers, so a new version does not break the test: Corvex has
    // three parts and a build, Tessaro four parts.
    EXPECT_TRUE(QRegularExpression(R"(^Corvex Version \d+\.\d+\.\d+ Build \d+$)")
                    .match(about.control<QLabel>(CAboutDlg::kCorvexVersionId)->text())
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression(R"(^Tessaro Version \d+\.\d+\.\d+\.\d+$)")
                    .match(about.control<QLabel>(CAboutDlg::kTessaroVersionId)->text())
                    .hasMatch());
}

TEST_F(MainWindow, TheLogoIsPaintedWithItsKeyColourLeftOut)
{
    CTessaroDlg window;
    window.show();
    const QImage shot = window.grab().toImage();
    const QRect marker = window.control<QLabel>(1134)->geometry();
    // RGB_MASK drops the alpha byte here and below, so colours compare by red, green and blue
    // alone.
    const QRgb background = window.palette().color(QPalette::Window).rgb() & RGB_MASK;
    int keyPixels = 0;
    int logoPixels = 0;
    // QRect's bottom and right are the last row and column inside it, hence the inclusive bounds.
    for (int y = marker.top(); y <= marker.bottom(); ++y)
        for (int x = marker.left(); x <= marker.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y) & RGB_MASK;
            keyPixels += pixel == (ui::kLogoKeyColour & RGB_MASK);
            logoPixels += pixel != background;
        }
    EXPECT_EQ(keyPixels, 0);
    // Without this an empty label would pass, since it holds no key-coloured pixels either.
    EXPECT_GT(logoPixels, 0) << "nothing of the logo shows";
}

} // namespace
