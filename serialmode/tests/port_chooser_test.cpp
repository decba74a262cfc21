/*
 * Drives the port list dialog with simulated keys and mouse clicks, then checks which port it
 * reports and whether it ended accepted or rejected. The fixture prepares two ports of one
 * adapter, and show() builds a dialog over them. Keys go to whichever widget has the focus, so
 * show() has to come before press().
 */
#include "port_chooser.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace serialmode {
namespace {

class PortChooserWindow : public ::testing::Test {
protected:
    PortChooserWindow()
    {
        for (unsigned index = 0; index < 2; ++index) {
            AdapterPort port;
            port.productId = 0xA00D;
            port.adapterSerial = "VH3F0C2A";
            port.portIndex = index;
            // Yields ttyUSB4 and ttyUSB5, so a row that showed the port index in place of the
            // tty's number would fail the text check.
            port.ttyName = "ttyUSB" + std::to_string(index + 4);
            m_ports.push_back(port);
        }
    }

    // Shown and active, as the program shows it before the port's properties.
    void show()
    {
        // Replaces any earlier dialog, so a test that calls show() twice starts again with a fresh
        // row and result.
        m_chooser = std::make_unique<PortChooser>(m_ports);
        m_chooser->show();
        m_chooser->activateWindow();
        // QApplication::focusWidget() is null until a window of the program is active, and press()
        // depends on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_chooser.get()));
    }

    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    QListWidget* list() const { return m_chooser->control<QListWidget>(kPortList); }

    std::vector<AdapterPort> m_ports;
    std::unique_ptr<PortChooser> m_chooser;
};

TEST_F(PortChooserWindow, ListsEveryPortAndStartsOnTheFirst)
{
    show();
    ASSERT_EQ(list()->count(), 2);
    // The port letter follows the adapter's serial directly: index 1 turns VH3F0C2A into
    // VH3F0C2AB.
    EXPECT_EQ(list()->item(1)->text(), "VH3F0C2AB  product A00D  port B  ttyUSB5");
    EXPECT_EQ(QApplication::focusWidget(), list());
    EXPECT_EQ(m_chooser->chosen().portIndex, 0u);
}

TEST_F(PortChooserWindow, ArrowsAndEnterChooseAPort)
{
    show();
    press(Qt::Key_Down);
    press(Qt::Key_Down);  // past the last row it stays there
    press(Qt::Key_Return);
    EXPECT_EQ(m_chooser->result(), QDialog::Accepted);
    EXPECT_EQ(m_chooser->chosen().portIndex, 1u);

    show();
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    press(Qt::Key_Enter);
    EXPECT_EQ(m_chooser->result(), QDialog::Accepted);
    EXPECT_EQ(m_chooser->chosen().portIndex, 0u);
}

TEST_F(PortChooserWindow, EscapeCancels)
{
    show();
    // Moves off the first row, so the rejection is checked after a selection has changed.
    press(Qt::Key_Down);
    press(Qt::Key_Escape);
    EXPECT_FALSE(m_chooser->isVisible());
    EXPECT_EQ(m_chooser->result(), QDialog::Rejected);
}

TEST_F(PortChooserWindow, TabGoesRoundAndEnterOnCancelCancels)
{
    show();
    auto* cancel = m_chooser->control<QPushButton>(kCancelChoiceButton);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_chooser->control<QPushButton>(kChooseButton));
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cancel);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list());
    // Stepping back from the list wraps round to the cancel button, where Enter must reject and
    // not accept the selected row.
    press(Qt::Key_Backtab);
    press(Qt::Key_Return);
    EXPECT_EQ(m_chooser->result(), QDialog::Rejected);
}

TEST_F(PortChooserWindow, ADoubleClickChoosesThatPort)
{
    show();
    // The rectangle is in viewport coordinates, so the clicks below go to the viewport and not to
    // the list widget itself.
    const QRect row = list()->visualItemRect(list()->item(1));
    // A double click is a click followed by a second press that Qt reports as a double click.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(m_chooser->result(), QDialog::Accepted);
    EXPECT_EQ(m_chooser->chosen().portIndex, 1u);
}

}  // namespace
}  // namespace serialmode
