// The panel of an output bank of 8 outputs (dialog 106).
#pragma once

#include "output_panel.h"

class OutputBankA : public OutputPanel {
    Q_OBJECT
public:
    explicit OutputBankA(TabPage1& tab);
};
