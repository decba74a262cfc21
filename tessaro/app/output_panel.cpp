#include "output_panel.h"

#include "tab_page1.h"

#include <tessaro/digital_banks.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kOnCaption = QStringLiteral("ON");
const QString kOffCaption = QStringLiteral("OFF");

} // namespace

OutputPanel::OutputPanel(const ui::DialogTemplate& dialog, TabPage1& tab, int width, Points points)
    : Bank(dialog, tab, points == Points::Relays ? kFirstRelayLampMarkerId : kFirstOutputLampMarkerId,
           points == Points::Relays ? 2 * width : width),
      m_width(width), m_points(points)
{
    for (int k = 0; k < m_width; ++k)
        connect(control<QPushButton>(kFirstButtonId + k), &QPushButton::clicked, this,
                [this, k] { OnButtonClicked(k); });
}

void OutputPanel::setLabel(int point, const QString& text)
{
    if (m_points == Points::Relays)
        control<QLabel>(kFirstRelayLabelId + point)->setText(text);
    else
        control<QLineEdit>(kFirstOutputLabelId + point)->setText(text);
}

int OutputPanel::Refresh(int runIndex, unsigned char value)
{
    m_firstPoint = tessaro::firstPointOf(runIndex, m_width);
    const char* format = m_points == Points::Relays ? "Relay %2d" : "Bit %2d";
    for (int k = 0; k < m_width; ++k) {
        const bool on = (value >> k & 1) != 0;
        setLabel(k, QString::asprintf(format, m_firstPoint + k));
        if (m_points == Points::Relays) {
            setIndicator(2 * k, on ? ui::Lamp::On : ui::Lamp::Off);
            setIndicator(2 * k + 1, on ? ui::Lamp::Off : ui::Lamp::On);
        } else {
            setIndicator(k, on ? ui::Lamp::On : ui::Lamp::Off);
        }
        control<QPushButton>(kFirstButtonId + k)->setText(on ? kOnCaption : kOffCaption);
    }
    repaint();
    return 0;
}

void OutputPanel::OnButtonClicked(int point)
{
    // The caption is the state the module last reported, so the press asks for the other.
    const unsigned char state = control<QPushButton>(kFirstButtonId + point)->text() == kOffCaption ? 1 : 0;
    tab().WritePoint(COILS, static_cast<unsigned short>(m_firstPoint + point), &state);
    tab().RefreshBanks(tessaro::kSlotCount);
    update();
}
