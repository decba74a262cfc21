// The keyboard rules of pages: Enter and Escape never leave a page, and the Tab redirect.
#include "ui/dialog.h"
#include "ui/ipv4_field.h"
#include "ui/page.h"
#include "ui/tab_redirect.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// Places pages inside a main dialog and checks which of them handles Enter, Escape and Tab.
// QDialog itself answers Escape by closing and Enter by clicking its default button, so the page
// has to take these keys before the dialog does. RecordingPage notes each key that reaches its
// page, while signal spies and the window's visibility show whether anything got through to the
// dialog. The Tab tests set up an explicit tab order, attach a TabRedirect and watch where the
// focus lands.
constexpr ui::ControlSpec kMainControls[] = {
    {1, ControlKind::PushButton, "Close", 299, 177, 60, 14},
};
constexpr ui::DialogTemplate kMainWindow{"Main", 365, 194, kMainControls};

// The first three rows can take the focus; the hidden and the disabled button are there for Tab to
// pass over.
constexpr ui::ControlSpec kPageControls[] = {
    {1017, ControlKind::DropDownList, "", 10, 10, 60, 80},
    {1062, ControlKind::Edit, "", 10, 30, 60, 12},
    {1007, ControlKind::PushButton, "Get", 10, 50, 60, 14},
    {1008, ControlKind::PushButton, "Hidden", 10, 70, 60, 14, ControlFlag::Hidden},
    {1009, ControlKind::PushButton, "Disabled", 10, 90, 60, 14, ControlFlag::Disabled},
};
constexpr ui::DialogTemplate kPage{"Page", 200, 120, kPageControls};

// Keeps the focus widget handed over with each Enter or Escape, one entry per call, so a test can
// see both how often the page was told and for which control.
class RecordingPage : public ui::Page {
public:
    explicit RecordingPage(QWidget* parent) : ui::Page(kPage, parent) {}
    std::vector<QWidget*> keysAt;

protected:
    void onEnterOrEscape(QWidget* focus) override { keysAt.push_back(focus); }
};

struct MainWindowWithPage : testing::Test {
    MainWindowWithPage()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ui::Dialog window{kMainWindow};
    // The page is created as a child of the window before the constructor body shows it, so it
    // appears together with the window and is destroyed by it.
    RecordingPage* page = new RecordingPage(&window);
};

TEST_F(MainWindowWithPage, EnterAndEscapeInsideThePageNeverCloseTheWindow)
{
    auto* get = page->control<QPushButton>(1007);
    QSignalSpy clicks(get, &QPushButton::clicked);
    QSignalSpy finished(&window, &QDialog::finished);

    // A drop-down list, an edit and a push button are tried because each has its own use for some
    // of these keys. Key_Return is the main key and Key_Enter the one on the keypad; Qt reports
    // them separately.
    for (int id : {1017, 1062, 1007}) {
        QWidget* control = page->controlWidget(id);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(testing::Message() << "control " << id << " key " << key);
            control->setFocus();
            // Emptied for every key, so a size of 1 below means that this very key was reported
            // exactly once.
            page->keysAt.clear();
            QTest::keyClick(control, key);
            EXPECT_TRUE(window.isVisible());
            ASSERT_EQ(page->keysAt.size(), 1u);
            EXPECT_EQ(page->keysAt[0], control);
        }
    }
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(clicks.count(), 0) << "a focused button must not take Enter as a click";
}

TEST_F(MainWindowWithPage, EscapeOutsideThePageStillClosesTheWindow)
{
    auto* close = window.control<QPushButton>(1);
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(page->keysAt.empty());
}

TEST_F(MainWindowWithPage, APageInsideAPageTakesTheKeysOfItsOwnWidgets)
{
    // The inner page is made before the outer one, so its key filter is not the first to run.
    auto* inner = new RecordingPage(nullptr);
    // Qt runs the event filter installed last first. The outer page, made second, therefore sees
    // the inner page's keys early and must leave them alone.
    auto* outer = new RecordingPage(&window);
    inner->setParent(outer);
    // Qt hides a widget when its parent changes, and a child added to a window already on screen
    // does not appear by itself. Both pages need show() before their edits can take the focus.
    outer->show();
    inner->show();
    auto* innerEdit = inner->control<QLineEdit>(1062);
    auto* outerEdit = outer->control<QLineEdit>(1062);

    innerEdit->setFocus();
    QTest::keyClick(innerEdit, Qt::Key_Return);
    outerEdit->setFocus();
    QTest::keyClick(outerEdit, Qt::Key_Escape);

    EXPECT_EQ(inner->keysAt, std::vector<QWidget*>{innerEdit});
    EXPECT_EQ(outer->keysAt, std::vector<QWidget*>{outerEdit});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowWithPage, TabThatWouldReachTheFirstStopGoesToTheRedirectTarget)
{
    auto* first = page->control<QComboBox>(1017);
    auto* edit = page->control<QLineEdit>(1062);
    auto* get = page->control<QPushButton>(1007);
    auto* close = window.control<QPushButton>(1);
    // The page's stops wrap round to its first one, past a hidden and a disabled button.
    QWidget* chain[] = {close, edit, get, page->controlWidget(1008), page->controlWidget(1009), first};
    // setTabOrder links only two widgets at a time, so the chain is joined pair by pair. From get
    // the next usable stop is then first, since the two buttons between them cannot take the
    // focus.
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    // Reads as: a Tab inside page that would land on first goes to close instead. No pointer is
    // kept, because the redirect lives as long as its page.
    new ui::TabRedirect(*page, *first, *close);

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), get) << "an ordinary Tab moves as usual";

    QTest::keyClick(get, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), close);

    get->setFocus();
    QTest::keyClick(get, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "Shift+Tab is not redirected";

    close->setFocus();
    // Here close comes just before edit in the chain, so an ordinary Tab leads into the page.
    QTest::keyClick(close, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "Tab outside the page is not redirected";
}

TEST_F(MainWindowWithPage, AnAddressFieldAsTheFirstStopIsRecognisedThroughItsOctets)
{
    auto* edit = page->control<QLineEdit>(1062);
    auto* close = window.control<QPushButton>(1);
    auto* address = new ui::Ipv4Field(page);
    address->show();
    // The focus would really land in an octet box inside the field, so comparing the next focus
    // widget with address alone would miss it.
    QWidget::setTabOrder(edit, address);
    new ui::TabRedirect(*page, *address, *close);

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), close);
}

TEST_F(MainWindowWithPage, TheRedirectEndsWithItsPage)
{
    auto* close = window.control<QPushButton>(1);
    auto* other = new QPushButton("Other", &window);
    other->show();
    QWidget::setTabOrder(close, other);
    new ui::TabRedirect(*page, *other, *close);
    // Deleting a child removes it from its parent, so the window will not delete it a second time.
    // The Tab below is then sent without the page that the redirect was given by reference.
    delete page;

    close->setFocus();
    QTest::keyClick(close, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other);
}

} // namespace
