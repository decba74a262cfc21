// The panel of a bank of 4 Form C relays (dialog 107).
#pragma once

#include "output_panel.h"

class OutputBankC : public OutputPanel {
    Q_OBJECT
public:
    explicit OutputBankC(TabPage1& tab);
};
