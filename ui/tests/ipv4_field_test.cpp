// The IPv4 address field as a person types into it.
#include "ui/ipv4_field.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the address field with simulated keys and clipboard pastes, then reads the address back
// as four numbers. The fixture shows one field in an active window, since without one there would
// be no focus widget to send keys to. Its helpers look up the focus for every key, because the
// field moves the focus between its octet boxes while an address is being typed.
struct Ipv4FieldTest : testing::Test {
    Ipv4FieldTest()
    {
        field.resize(140, 22);
        field.show();
        field.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&field));
        field.setFocus();
    }
    // Keys go to whichever octet box has the focus, as they would from a keyboard.
    void type(const QString& keys)
    {
        for (QChar key : keys)
            QTest::keyClicks(QApplication::focusWidget(), QString(key));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    ui::Ipv4Field field;
};

TEST_F(Ipv4FieldTest, TypedAddressesReadBackFirstOctetFirst)
{
    // In the first row the third digit of 192 already moves to the next box; the dot then arrives
    // in an empty octet and is ignored, so nothing shifts. In the third row 192 and 168 both move
    // on by themselves, and 10 needs its dot because it has only two digits.
    const std::pair<const char*, ui::Ipv4Octets> cases[] = {
        {"192.168.1.20", {192, 168, 1, 20}},
        {"10.0.0.1", {10, 0, 0, 1}},
        {"19216810.20", {192, 168, 10, 20}}, // a third digit moves on by itself
        {"300.256.7.999", {255, 255, 7, 255}}, // numbers above 255 become 255
        {".5.6", {5, 6, 0, 0}},              // a dot in an empty octet does not skip it
        {"1..2", {1, 2, 0, 0}},
    };
    for (const auto& [keys, expected] : cases) {
        SCOPED_TRACE(keys);
        field.clear();
        // The case before left the focus in a later octet, so typing has to be brought back to the
        // first one.
        field.setFocus();
        type(keys);
        EXPECT_EQ(field.address(), expected);
    }
}

TEST_F(Ipv4FieldTest, BlankReadsAsZeroAndSetAddressFillsEveryOctet)
{
    EXPECT_TRUE(field.isBlank());
    EXPECT_EQ(field.address(), (ui::Ipv4Octets{0, 0, 0, 0}));

    field.setAddress({255, 255, 254, 0});
    EXPECT_FALSE(field.isBlank());
    EXPECT_EQ(field.octetBox(2)->text(), "254");
    EXPECT_EQ(field.address(), (ui::Ipv4Octets{255, 255, 254, 0}));

    field.clear();
    EXPECT_TRUE(field.isBlank());
    type("7");
    EXPECT_FALSE(field.isBlank()) << "one filled octet is not blank";
}

TEST_F(Ipv4FieldTest, BackspaceAndArrowsCrossOctetEdges)
{
    type("10.20");
    // From 10.20 the first two presses delete the 0 and the 2, the third only crosses into the
    // first octet, and the fourth deletes the 0 of 10, leaving 1.
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace); // empty second octet: back into the first
    press(Qt::Key_Backspace);
    EXPECT_EQ(QApplication::focusWidget(), field.octetBox(0));
    EXPECT_EQ(field.address(), (ui::Ipv4Octets{1, 0, 0, 0}));

    // The caret stands behind the only digit and the second box is empty, so one arrow press is
    // enough to cross the edge in either direction.
    press(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), field.octetBox(1));
    press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), field.octetBox(0));
}

TEST_F(Ipv4FieldTest, PastingADottedAddressFillsAllFourOctets)
{
    QSignalSpy edited(&field, &ui::Ipv4Field::addressEdited);
    // The surrounding spaces are dropped and 300 becomes 255, as in typing. The whole paste counts
    // as one edit, so listeners get one signal and not one per octet.
    QApplication::clipboard()->setText(" 172.16.300.9 ");
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.address(), (ui::Ipv4Octets{172, 16, 255, 9}));
    EXPECT_EQ(edited.count(), 1);

    // A shorter address replaces the old one completely: the last two octets are emptied and do
    // not keep 255 and 9.
    QApplication::clipboard()->setText("1.2");
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.address(), (ui::Ipv4Octets{1, 2, 0, 0}));
    EXPECT_TRUE(field.octetBox(3)->text().isEmpty());
}

TEST_F(Ipv4FieldTest, ReadOnlyFieldTakesNoTyping)
{
    field.setAddress({1, 2, 3, 4});
    field.setReadOnly(true);
    type("9");
    // Typing and pasting are tried separately, since refusing single keys would not by itself stop
    // a paste.
    QApplication::clipboard()->setText("5.6.7.8");
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.address(), (ui::Ipv4Octets{1, 2, 3, 4}));
}

TEST_F(Ipv4FieldTest, IsOneTabStop)
{
    QWidget window;
    // Without explicit tab orders Qt follows the order of creation, which puts the address field
    // between the two edits.
    auto* before = new QLineEdit(&window);
    auto* address = new ui::Ipv4Field(&window);
    auto* after = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), address->octetBox(0));
    QTest::keyClick(address->octetBox(0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

} // namespace
