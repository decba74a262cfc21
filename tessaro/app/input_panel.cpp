/*
 * Shows a bank's state byte as lamps and numbered boxes; Refresh and ShowUnknown share showStates,
 * the latter passing no byte.
 */
#include "input_panel.h"

#include <tessaro/digital_banks.h>

#include <QLineEdit>

InputPanel::InputPanel(const ui::DialogTemplate& dialog, TabPage1& tab, int width)
    : Bank(dialog, tab, kFirstLampMarkerId, width), m_width(width)
{
}

int InputPanel::Refresh(int runIndex, unsigned char value)
{
    showStates(runIndex, value);
    return 0;
}

void InputPanel::ShowUnknown(int runIndex) { showStates(runIndex, std::nullopt); }

void InputPanel::showStates(int runIndex, std::optional<unsigned char> states)
{
    const int first = tessaro::firstPointOf(runIndex, m_width);
    // Numbers count on from the bank's first point: if first is 8, k = 3 reads "Bit 11".
    for (int k = 0; k < m_width; ++k) {
        showText(*control<QLineEdit>(kFirstLabelId + k), QString::asprintf("Bit %2d", first + k));
        setIndicator(k, lampOf(pointState(states, k)));
    }
}
