// Dialogs built from control tables: placement in dialog units, lookup by id, the flags.
#include "ui/dialog.h"
#include "ui/ipv4_field.h"
#include "ui/label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QValidator>

#include <gtest/gtest.h>

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// Builds one dialog from a single control table and compares the live Qt widgets with the rows
// they came from. Each test makes its own dialog from the shared constant template, so no state
// passes from one test to the next. The tests cover geometry, lookup by id, flags, radio groups,
// the two buttons that end the dialog, and list view columns. Expected positions go through the
// same dialog-unit conversion and font as the dialog, so the checks contain no pixel numbers that
// depend on the machine's fonts.
constexpr ui::ControlSpec kControls[] = {
    {1013, ControlKind::Static, "Slave ID", 7, 10, 40, 8, ControlFlag::AlignRight},
    {1004, ControlKind::DropDownList, "", 50, 8, 40, 120},
    {1062, ControlKind::Edit, "", 50, 24, 70, 12, ControlFlag::AlignCentre | ControlFlag::ReadOnly, 16},
    {1141, ControlKind::Edit, "", 130, 24, 30, 12, ControlFlag::DigitsOnly, 3},
    {1136, ControlKind::StyledLabel, "Velkor", 170, 8, 140, 20, ControlFlag::AlignCentre},
    {1, ControlKind::PushButton, "Close", 299, 177, 60, 14},
    {2, ControlKind::PushButton, "Cancel", 230, 177, 60, 14},
    {1010, ControlKind::CheckBox, "Broadcast", 7, 40, 100, 10, ControlFlag::Disabled},
    {1070, ControlKind::RadioButton, "Output", 7, 55, 60, 10, ControlFlag::GroupStart},
    {1071, ControlKind::RadioButton, "Input", 70, 55, 60, 10},
    {1072, ControlKind::RadioButton, "OFF", 7, 70, 30, 10, ControlFlag::GroupStart},
    {1073, ControlKind::RadioButton, "ON", 40, 70, 30, 10},
    {1063, ControlKind::GroupBox, "Devices", 160, 40, 180, 100, ControlFlag::Hidden},
    {1061, ControlKind::ListBox, "", 165, 50, 170, 80, ControlFlag::Hidden | ControlFlag::Disabled},
    {1000, ControlKind::ListView, "", 7, 85, 140, 50},
    {1001, ControlKind::TabControl, "", 4, 140, 100, 30},
    {1102, ControlKind::Slider, "", 110, 140, 100, 15},
    {1067, ControlKind::ProgressBar, "", 220, 140, 70, 10},
    {1134, ControlKind::Picture, "", 175, 179, 118, 12, ControlFlag::Hidden},
    {1017, ControlKind::Ipv4Address, "", 220, 155, 70, 12},
    {ui::kNoId, ControlKind::GroupBox, "Communication Settings", 4, 4, 150, 80},
    {ui::kNoId, ControlKind::Static, "V", 292, 155, 8, 8},
};
constexpr ui::DialogTemplate kDialog{"Table Test", 365, 194, kControls};

TEST(DialogTable, PlacesEveryControlByDialogUnitsOfTheDialogFont)
{
    ui::Dialog dialog(kDialog);
    const ui::DialogUnits units(ui::DialogUnits::dialogFont());

    EXPECT_EQ(dialog.size(), units.size(365, 194));
    EXPECT_EQ(dialog.windowTitle(), "Table Test");
    for (const ui::ControlSpec& row : kControls) {
        // Rows with kNoId share one id, so a lookup could not tell them apart. The drop-down list
        // is left out because its row height of 120 describes the open list; its box is checked
        // separately below.
        if (row.id == ui::kNoId || row.kind == ControlKind::DropDownList)
            continue;
        SCOPED_TRACE(row.id);
        EXPECT_EQ(dialog.controlWidget(row.id)->geometry(),
                  units.rect(row.x, row.y, row.width, row.height));
    }
    // A closed drop-down list is as high as its font needs, not as its open list.
    const QRect list = dialog.control<QComboBox>(1004)->geometry();
    EXPECT_EQ(list.topLeft(), units.rect(50, 8, 40, 120).topLeft());
    // Corner and width still come straight from the row; only the height is left to the widget.
    EXPECT_EQ(list.width(), units.x(40));
    EXPECT_LT(list.height(), units.y(120));
}

// The last check relies on QRect::right() being left + width - 1, hence the + 1. Take a base width
// of 6 pixels: a control at 1 that is 7 units wide ends at unit 8, which is pixel 12, and its
// neighbour at 8 starts at pixel 12 too. Converting the width alone would give 10.5 pixels, and
// rounding that could open a gap or an overlap.
TEST(DialogTable, DialogUnitsFollowTheFontAndNeighboursMeet)
{
    QFont small = ui::DialogUnits::dialogFont();
    QFont large = small;
    large.setPointSize(small.pointSize() * 2);
    const ui::DialogUnits a(small);
    const ui::DialogUnits b(large);

    // Four horizontal units make one base width and eight vertical units one base height. With a
    // base width of 6 pixels, a control 40 units wide is therefore 60 pixels wide.
    EXPECT_EQ(a.x(4), a.baseWidth());
    EXPECT_EQ(a.y(8), a.baseHeight());
    EXPECT_EQ(a.baseHeight(), QFontMetrics(small).height());
    // Twice the point size need not give exactly twice the pixel metrics, because fonts round and
    // hint them. The check therefore asks only for growth beyond one and a half times.
    EXPECT_GT(b.x(350), a.x(350) * 3 / 2);
    EXPECT_GT(b.y(150), a.y(150) * 3 / 2);
    // Converting corners, not sizes, keeps adjacent controls flush at any scale.
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(a.rect(x, 0, 7, 5).right() + 1, a.rect(x + 7, 0, 9, 5).left());
}

TEST(DialogTable, FindsEachControlByIdWithItsWidgetType)
{
    ui::Dialog dialog(kDialog);
    // The names are those of Qt's meta-object system: classes from the ui namespace carry their
    // prefix, and a Static and a Picture row both report QLabel. A subclass without Q_OBJECT would
    // report the name of its base, so this proves the meta-object class and not the exact C++
    // type.
    const std::pair<int, const char*> expected[] = {
        {1013, "QLabel"},       {1004, "QComboBox"},   {1062, "QLineEdit"},
        {1136, "ui::CLabel"},   {1, "QPushButton"},    {1010, "QCheckBox"},
        {1070, "QRadioButton"}, {1063, "QGroupBox"},   {1061, "QListWidget"},
        {1000, "QTreeWidget"},  {1001, "QTabWidget"},  {1102, "QSlider"},
        {1067, "QProgressBar"}, {1134, "QLabel"},      {1017, "ui::Ipv4Field"},
    };
    for (const auto& [id, className] : expected) {
        SCOPED_TRACE(id);
        QWidget* widget = dialog.controlWidget(id);
        EXPECT_STREQ(widget->metaObject()->className(), className);
        // The object name is the id in decimal, which is what lets Qt's own findChild reach the
        // same widget as controlWidget.
        EXPECT_EQ(widget->objectName(), QString::number(id));
        EXPECT_EQ(dialog.findChild<QWidget*>(QString::number(id)), widget);
    }
    EXPECT_EQ(dialog.control<QComboBox>(1004), dialog.controlWidget(1004));
    EXPECT_NE(dialog.control<ui::CLabel>(1136), nullptr);
}

TEST(DialogTableDeathTest, AMissingOrMistypedControlStopsWithItsId)
{
    // In the threadsafe style the child process starts the test binary afresh and runs this test
    // up to the dying statement, instead of going on from a bare fork. That matters in a GUI
    // process, which may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ui::Dialog dialog(kDialog);
    // The text is a pattern matched against the child's error output. Id 1013 exists but is a
    // label, so the message names both types; 4242 is in no row, so there is no type to name.
    EXPECT_DEATH(dialog.control<QComboBox>(1013), "control 1013 is QLabel, not a QComboBox");
    EXPECT_DEATH(dialog.controlWidget(4242), "control 4242 is nothing");
}

TEST(DialogTable, AppliesTheFlagsOfTheTable)
{
    ui::Dialog dialog(kDialog);
    // Showing a dialog also shows its children, except those hidden explicitly. The visibility
    // checks below therefore mean something only after this call.
    dialog.show();

    EXPECT_TRUE(dialog.control<QGroupBox>(1063)->isHidden());
    EXPECT_TRUE(dialog.control<QListWidget>(1061)->isHidden());
    EXPECT_FALSE(dialog.control<QListWidget>(1061)->isEnabled());
    EXPECT_FALSE(dialog.control<QCheckBox>(1010)->isEnabled());
    EXPECT_TRUE(dialog.control<QPushButton>(1)->isVisible());
    EXPECT_TRUE(dialog.control<QLabel>(1013)->alignment().testFlag(Qt::AlignRight));

    auto* address = dialog.control<QLineEdit>(1062);
    EXPECT_TRUE(address->isReadOnly());
    EXPECT_TRUE(address->alignment().testFlag(Qt::AlignHCenter));
    // The last column of the row limits the text length: 16 here, 3 in the digits-only field
    // below.
    EXPECT_EQ(address->maxLength(), 16);

    auto* slave = dialog.control<QLineEdit>(1141);
    slave->setFocus();
    // Each key is judged by itself, so a refused letter or minus sign does not stop the digits
    // after it. Of the five keys 1, 2 and 5 remain, which just fills the limit of 3.
    QTest::keyClicks(slave, "1a2-5");
    EXPECT_EQ(slave->text(), "125");
}

// GroupStart on rows 1070 and 1072 splits the four buttons into the pairs 1070/1071 and 1072/1073,
// although all of them sit in the same dialog.
TEST(DialogTable, RadioButtonsAreExclusiveWithinTheirGroupAndCanBeCleared)
{
    ui::Dialog dialog(kDialog);
    dialog.show();
    auto* output = dialog.control<QRadioButton>(1070);
    auto* input = dialog.control<QRadioButton>(1071);
    auto* off = dialog.control<QRadioButton>(1072);
    auto* on = dialog.control<QRadioButton>(1073);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Clicked through the window, as a mouse does: the frame listed after the buttons
    // covers them and must let the clicks through.
    const auto click = [&](QWidget* button) {
        // Given the window instead of the button, Qt itself has to find the widget under the
        // point, so a frame that swallowed clicks would fail the test. The point lies 5 pixels
        // from the button's left edge at half its height, mapped to dialog coordinates.
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&dialog, QPoint(5, button->height() / 2)));
    };
    click(output);
    click(on);
    EXPECT_TRUE(output->isChecked());
    EXPECT_TRUE(on->isChecked());

    click(input);
    click(off);
    EXPECT_FALSE(output->isChecked());
    EXPECT_TRUE(input->isChecked());
    EXPECT_TRUE(off->isChecked());
    EXPECT_FALSE(on->isChecked());

    click(off);
    EXPECT_TRUE(off->isChecked()) << "clicking the checked button keeps it checked";
    // Qt ignores setChecked(false) on the checked button of an exclusive group, so clearing needs
    // a function of its own. Any member may be passed: here it is the unchecked one, and the other
    // is cleared.
    ui::clearRadioGroup(*on);
    EXPECT_FALSE(off->isChecked());
    EXPECT_FALSE(on->isChecked());
    EXPECT_TRUE(input->isChecked()) << "other groups keep their choice";
    // Both clicks are needed. If exclusiveness had stayed switched off after the clearing, the
    // first button would still be checked after the second click.
    click(on);
    click(off);
    EXPECT_FALSE(on->isChecked()) << "the group is exclusive again";
}

TEST(DialogTable, ButtonOneAcceptsAndButtonTwoRejects)
{
    for (const auto& [id, result] : {std::pair{1, QDialog::Accepted}, std::pair{2, QDialog::Rejected}}) {
        ui::Dialog dialog(kDialog);
        // A new QDialog has the result 0, which equals Rejected. Without the -1 the result check
        // for button 2 would pass even if the click had done nothing.
        dialog.setResult(-1);
        dialog.show();
        QTest::mouseClick(dialog.control<QPushButton>(id), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), result) << "button " << id;
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(DialogTable, ListViewColumnsTakeTheirWidthsInDialogUnits)
{
    ui::Dialog dialog(kDialog);
    auto* list = dialog.control<QTreeWidget>(1000);
    // The widths are dialog units, converted with the dialog's own units, so the 80 given for the
    // second column must come back as units().x(80) pixels.
    ui::setColumns(*list, dialog.units(), {{"Type", 60}, {"Name", 80}, {"IP Address", 64}});

    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(2), "IP Address");
    EXPECT_EQ(list->columnWidth(1), dialog.units().x(80));
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
}

} // namespace
