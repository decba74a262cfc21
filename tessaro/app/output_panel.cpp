/*
 * Shows the states of one bank's points and switches a point on a press. Refresh() and
 * ShowUnknown() both end in showStates(), which keeps the states for the next press and redraws
 * every point from them. A press writes the opposite state through the tab and then has the banks
 * refreshed, rather than changing its own lamps.
 */
#include "output_panel.h"

#include "tab_page1.h"

#include <tessaro/digital_banks.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kOnCaption = QStringLiteral("ON");
const QString kOffCaption = QStringLiteral("OFF");
const QString kUnknownCaption = QStringLiteral("?");

} // namespace

OutputPanel::OutputPanel(const ui::DialogTemplate& dialog, TabPage1& tab, int width, Points points)
    : Bank(dialog, tab, points == Points::Relays ? kFirstRelayLampMarkerId : kFirstOutputLampMarkerId,
           points == Points::Relays ? 2 * width : width),
      m_width(width), m_points(points)
{
    // k is captured by value, so each button keeps its own point after the loop ends.
    for (int k = 0; k < m_width; ++k)
        connect(control<QPushButton>(kFirstButtonId + k), &QPushButton::clicked, this,
                [this, k] { OnButtonClicked(k); });
}

void OutputPanel::setLabel(int point, const QString& text)
{
    if (m_points == Points::Relays)
        control<QLabel>(kFirstRelayLabelId + point)->setText(text);
    else
        showText(*control<QLineEdit>(kFirstOutputLabelId + point), text);
}

int OutputPanel::Refresh(int runIndex, unsigned char value)
{
    showStates(runIndex, value);
    return 0;
}

void OutputPanel::ShowUnknown(int runIndex) { showStates(runIndex, std::nullopt); }

void OutputPanel::showStates(int runIndex, std::optional<unsigned char> states)
{
    // Kept along with the states, because a later press needs both to address its point.
    m_firstPoint = tessaro::firstPointOf(runIndex, m_width);
    m_states = states;
    const char* format = m_points == Points::Relays ? "Relay %2d" : "Bit %2d";
    for (int k = 0; k < m_width; ++k) {
        const std::optional<bool> on = pointState(states, k);
        setLabel(k, QString::asprintf(format, m_firstPoint + k));
        if (m_points == Points::Relays) {
            setIndicator(2 * k, lampOf(on));
            // An unknown state stays unknown for both lamps; only a known one is inverted for the
            // NC lamp.
            setIndicator(2 * k + 1, lampOf(on ? std::optional<bool>(!*on) : std::nullopt));
        } else {
            setIndicator(k, lampOf(on));
        }
        auto* button = control<QPushButton>(kFirstButtonId + k);
        button->setText(!on ? kUnknownCaption : *on ? kOnCaption : kOffCaption);
        // A point whose state is unknown has no opposite to switch to.
        button->setEnabled(on.has_value());
    }
}

void OutputPanel::OnButtonClicked(int point)
{
    const std::optional<bool> on = pointState(m_states, point);
    if (!on)
        return;
    // With m_states 0x05 and m_firstPoint 9, a press on point 2 finds bit 2 set and writes 0 to
    // point 11.
    const unsigned char state = *on ? 0 : 1;
    tab().WritePoint(COILS, static_cast<unsigned short>(m_firstPoint + point), &state);
    tab().RefreshBanks(tessaro::kSlotCount);
    update();
}
