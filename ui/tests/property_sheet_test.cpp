// The property sheet: pages are initialised when first shown, and OK and Apply reach only
// the pages that were.
#include "ui/property_sheet.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ui::ControlKind;

// Runs a two-page property sheet and counts how often each page is initialised and applied.
// Showing the sheet initialises only the current page; the other waits until its tab is first
// selected. OK and Apply then reach initialised pages only, while Cancel applies nothing. The
// fixture shows the sheet before each test, so the first page already counts one initialisation
// when the test body starts.
constexpr ui::ControlSpec kInterfaceControls[] = {
    {4005, ControlKind::DropDownList, "", 60, 40, 80, 60},
};
constexpr ui::DialogTemplate kInterfacePage{"Interface Settings", 247, 183, kInterfaceControls};
constexpr ui::DialogTemplate kOtherPage{"Details", 247, 183, {}};

// Replaces both page hooks with counters, so a test sees repeated calls as well as missing ones.
class CountingPage : public ui::PropertyPage {
public:
    explicit CountingPage(const ui::DialogTemplate& dialog) : ui::PropertyPage(dialog) {}
    int initialised = 0;
    int applied = 0;

protected:
    void initialisePage() override { ++initialised; }
    void applyPage() override { ++applied; }
};

struct PropertySheetTest : testing::Test {
    PropertySheetTest()
        : first(static_cast<CountingPage&>(sheet.addPage(std::make_unique<CountingPage>(kInterfacePage)))),
          second(static_cast<CountingPage&>(sheet.addPage(std::make_unique<CountingPage>(kOtherPage))))
    {
        sheet.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }
    // Must stay declared before the two references: members are built in declaration order, and
    // addPage is called on the sheet to obtain them. The sheet receives the pages as unique_ptr,
    // so the fixture only refers to them.
    ui::PropertySheet sheet{"USB Serial Port Properties"};
    CountingPage& first;
    CountingPage& second;
};

TEST_F(PropertySheetTest, OkAppliesOnlyThePagesThatWereShown)
{
    EXPECT_EQ(sheet.windowTitle(), "USB Serial Port Properties");
    EXPECT_EQ(sheet.findChild<QTabWidget*>()->tabText(0), "Interface Settings");
    EXPECT_EQ(first.initialised, 1);
    EXPECT_EQ(second.initialised, 0);
    EXPECT_NE(first.control<QComboBox>(4005), nullptr);

    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(first.applied, 1);
    EXPECT_EQ(second.applied, 0);
}

TEST_F(PropertySheetTest, APageIsInitialisedOnceWhenFirstShown)
{
    auto* tabs = sheet.findChild<QTabWidget*>();
    // The first page was current when the sheet appeared, so with these three switches each page
    // is shown twice but may be initialised only once.
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(first.initialised, 1);
    EXPECT_EQ(second.initialised, 1);

    // Enter sent to the sheet itself has to act like OK, this time with both pages initialised and
    // so both applied.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(first.applied, 1);
    EXPECT_EQ(second.applied, 1);
}

TEST_F(PropertySheetTest, ApplyIsUsableOnlyWhileAPageIsModified)
{
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    first.setModified(true);
    EXPECT_TRUE(sheet.applyButton()->isEnabled());

    // Apply does the page's work, clears its modified mark and thereby disables the button again,
    // but leaves the sheet open.
    QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
    EXPECT_EQ(first.applied, 1);
    EXPECT_FALSE(first.isModified());
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(PropertySheetTest, CancelAppliesNothing)
{
    // With a change pending, a count of 0 shows that Cancel really discards it; an unmodified page
    // would prove less.
    first.setModified(true);
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(first.applied, 0);
}

} // namespace
