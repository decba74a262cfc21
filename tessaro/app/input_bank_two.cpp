/*
 * Lays out two lamps with their numbered boxes for InputPanel.
 */
#include "input_bank_two.h"

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr ui::ControlFlags kLabelFlags = ControlFlag::ReadOnly | ControlFlag::AlignCentre;

// Position on the page is free, but the id offset is not: offset 0 is the bank's first input and
// offset 1 its second.
constexpr ui::ControlSpec kControls[] = {
    {InputPanel::kGroupBoxId, ControlKind::GroupBox, "Digital Inputs", 4, 2, 338, 59},
    {InputPanel::kFirstLampMarkerId + 0, ControlKind::Picture, "", 107, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 1, ControlKind::Picture, "", 208, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLabelId + 0, ControlKind::Edit, "", 102, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 1, ControlKind::Edit, "", 202, 35, 25, 12, kLabelFlags},
};
constexpr ui::DialogTemplate kDialog{"InputBankTwo", 347, 66, kControls};

} // namespace

// A width above 2 would make showStates() ask for boxes this table lacks.
InputBankTwo::InputBankTwo(TabPage1& tab) : InputPanel(kDialog, tab, 2) {}
