// The panel of an input bank of 2 inputs (dialog 181).
#pragma once

#include "input_panel.h"

class InputBankTwo : public InputPanel {
    Q_OBJECT
public:
    explicit InputBankTwo(TabPage1& tab);
};
