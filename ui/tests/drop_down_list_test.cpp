// Drop-down lists from a table: the open list is bounded by the table's height in every style,
// the wheel changes a list only while it has the focus, and Ctrl+Tab on a list turns the page.
#include "ui/dialog.h"
#include "ui/drop_down_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProxyStyle>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using ui::ControlKind;

// Checks how drop-down lists react to the wheel and to Ctrl+Tab, and how many rows they show when
// open. The fixture fills the table's list with 247 entries in an active window, because the focus
// rules can only be observed there. The page-turning test makes its list directly with
// makeDropDownList inside a tab widget. The style test replaces the style of the whole
// application, so it has to restore the old one for the tests that follow.
constexpr ui::ControlSpec kControls[] = {
    {1004, ControlKind::DropDownList, "", 10, 10, 70, 150},
    {1062, ControlKind::Edit, "", 10, 30, 70, 12},
};
constexpr ui::DialogTemplate kDialog{"Lists", 200, 60, kControls};

void turnWheel(QWidget& target)
{
    const QPointF centre(target.width() / 2.0, target.height() / 2.0);
    // Qt counts wheel turns in eighths of a degree, so -120 is 15 degrees: one notch towards the
    // user, which moves a combo box one entry down.
    QWheelEvent step(centre, target.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent returns only after the event has been handled, so the event may live on the stack
    // and the caller can check the result at once.
    QApplication::sendEvent(&target, &step);
}

struct DropDownList : testing::Test {
    DropDownList()
    {
        for (int id = 1; id <= 247; ++id)
            list->addItem(QString::number(id));
        list->setCurrentIndex(0);
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    ui::Dialog dialog{kDialog};
    // Declared after the dialog because it is looked up in it; members are built in this order,
    // before the constructor body fills the list.
    QComboBox* list = dialog.control<QComboBox>(1004);
};

TEST_F(DropDownList, TheWheelChangesItOnlyWhileItHasTheFocus)
{
    auto* edit = dialog.control<QLineEdit>(1062);
    edit->setFocus();
    turnWheel(*list);
    EXPECT_EQ(list->currentIndex(), 0) << "a wheel step passing over the list";
    EXPECT_EQ(QApplication::focusWidget(), edit) << "the wheel must not take the focus either";

    list->setFocus();
    turnWheel(*list);
    EXPECT_EQ(list->currentIndex(), 1);
}

TEST_F(DropDownList, CtrlTabTurnsThePageAroundItInsteadOfSearchingItsEntries)
{
    QTabWidget tabs;
    auto* first = new QWidget;
    QComboBox* onPage = ui::makeDropDownList(*first, 17);
    onPage->addItems({QStringLiteral("1"), QStringLiteral("2")});
    tabs.addTab(first, QStringLiteral("First"));
    tabs.addTab(new QWidget, QStringLiteral("Second"));
    tabs.show();
    tabs.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tabs));
    onPage->setFocus();

    QTest::keyClick(onPage, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_EQ(onPage->currentIndex(), 0) << "the key is not a search in the list";
    tabs.setCurrentIndex(0);
    onPage->setFocus();
    // Qt reports Shift+Tab as Key_Backtab. Stepping back from page 0 of two wraps round to page 1,
    // so the expected index is the same as for the step forward.
    QTest::keyClick(onPage, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs.currentIndex(), 1);
}

// A style that opens a list over its chosen entry, as some desktop styles do.
class ListOverEntryStyle : public QProxyStyle {
public:
    // For a list that cannot be edited, a non-zero SH_ComboBox_Popup makes QComboBox ignore
    // maxVisibleItems. The table's bound then has to be enforced in some other way, which is what
    // the test below needs to see.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

TEST(DropDownListStyle, TheOpenListShowsNoMoreRowsThanTheTableAllows)
{
    const QString before = QApplication::style()->name();
    // QApplication takes ownership of the new style and deletes the one it replaces, so only the
    // name of the old style can be kept for restoring it.
    QApplication::setStyle(new ListOverEntryStyle);
    {
        // The inner block ends the dialog's life before the style is switched back.
        ui::Dialog dialog(kDialog);
        auto* list = dialog.control<QComboBox>(1004);
        for (int id = 1; id <= 247; ++id)
            list->addItem(QString::number(id));
        dialog.show();
        list->showPopup();
        // 150 units: the closed box, then 17 lines of the dialog font.
        EXPECT_EQ(list->maxVisibleItems(), 17);
        const int rowHeight = list->view()->sizeHintForRow(0);
        // One row more than the 17 is allowed for frame and margins, far below the 247 rows the
        // list holds.
        EXPECT_LE(list->view()->height(), 18 * rowHeight);
        list->hidePopup();
    }
    QApplication::setStyle(before);
}

} // namespace
