// The panel of an output bank of 2 outputs (dialog 182).
#pragma once

#include "output_panel.h"

class OutputBankATwo : public OutputPanel {
    Q_OBJECT
public:
    explicit OutputBankATwo(TabPage1& tab);
};
