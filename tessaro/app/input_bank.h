// The panel of an input bank of 8 inputs (dialog 108).
#pragma once

#include "input_panel.h"

class InputBank : public InputPanel {
    Q_OBJECT
public:
    explicit InputBank(TabPage1& tab);
};
