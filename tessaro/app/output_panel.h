// The design the five output and relay panels share: per point a lamp, a button whose
// caption is the point's present state and a label with its number. A button switches its
// point to the opposite state through the tab and refreshes the tab's banks at once, so the
// panel shows what the module reports after the write. A relay has two lamps, normally open
// and normally closed, of which exactly one is green.
#pragma once

#include "bank.h"

class OutputPanel : public Bank {
    Q_OBJECT
public:
    static constexpr int kFirstButtonId = 1019;
    static constexpr int kFirstOutputLampMarkerId = 1044;
    static constexpr int kFirstRelayLampMarkerId = 1052;
    static constexpr int kFirstOutputLabelId = 1027;  // read-only boxes
    static constexpr int kFirstRelayLabelId = 1133;   // static texts

    enum class Points { Outputs, Relays };

    int Refresh(int runIndex, unsigned char value) override;
    void ShowUnknown(int runIndex) override;

protected:
    OutputPanel(const ui::DialogTemplate& dialog, TabPage1& tab, int width, Points points);

private:
    void OnButtonClicked(int point);
    void setLabel(int point, const QString& text);
    void showStates(int runIndex, std::optional<unsigned char> states);

    int m_width;
    Points m_points;
    int m_firstPoint = 1;  // the module's number of the bank's first point, set by Refresh
    // The points' states as the module last reported them, bit k = point k; unknown until
    // the first report and while the module does not answer. A press asks for the opposite
    // of this, never of a caption, whose text the desktop may have changed.
    std::optional<unsigned char> m_states;
};
