// The panel of an input bank of 4 inputs (dialog 179).
#pragma once

#include "input_panel.h"

class InputBankFour : public InputPanel {
    Q_OBJECT
public:
    explicit InputBankFour(TabPage1& tab);
};
