// The panel of an output bank of 4 outputs (dialog 180).
#pragma once

#include "output_panel.h"

class OutputBankAFour : public OutputPanel {
    Q_OBJECT
public:
    explicit OutputBankAFour(TabPage1& tab);
};
