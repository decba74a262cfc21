// The design the three input panels share: per input a lamp (grey off, green on) above a
// read-only box with the input's number on the module. They only display.
#pragma once

#include "bank.h"

class InputPanel : public Bank {
    Q_OBJECT
public:
    static constexpr int kGroupBoxId = 1132;
    static constexpr int kFirstLampMarkerId = 1036;
    static constexpr int kFirstLabelId = 1028;

    int Refresh(int runIndex, unsigned char value) override;
    void ShowUnknown(int runIndex) override;

protected:
    InputPanel(const ui::DialogTemplate& dialog, TabPage1& tab, int width);

private:
    void showStates(int runIndex, std::optional<unsigned char> states);

    int m_width;
};
