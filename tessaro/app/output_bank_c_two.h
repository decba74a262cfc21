// The panel of a bank of 2 Form C relays (dialog 186).
#pragma once

#include "output_panel.h"

class OutputBankCTwo : public OutputPanel {
    Q_OBJECT
public:
    explicit OutputBankCTwo(TabPage1& tab);
};
