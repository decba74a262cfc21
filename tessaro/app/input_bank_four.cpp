/*
 * Lays out four lamps with their numbered boxes for InputPanel, in a dialog of the same size as
 * the panel of eight.
 */
#include "input_bank_four.h"

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr ui::ControlFlags kLabelFlags = ControlFlag::ReadOnly | ControlFlag::AlignCentre;

// Columns keep the step of 40 units but start at 107, which brings the shorter row near the middle
// of the group box. The boxes take ids 1028 to 1031, in the order of the inputs.
constexpr ui::ControlSpec kControls[] = {
    {InputPanel::kGroupBoxId, ControlKind::GroupBox, "Digital Inputs", 4, 2, 338, 59},
    {InputPanel::kFirstLampMarkerId + 0, ControlKind::Picture, "", 107, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 1, ControlKind::Picture, "", 147, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 2, ControlKind::Picture, "", 187, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 3, ControlKind::Picture, "", 227, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLabelId + 0, ControlKind::Edit, "", 102, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 1, ControlKind::Edit, "", 142, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 2, ControlKind::Edit, "", 182, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 3, ControlKind::Edit, "", 222, 35, 25, 12, kLabelFlags},
};
constexpr ui::DialogTemplate kDialog{"InputBankFour", 347, 66, kControls};

} // namespace

// The width must equal the number of lamp and box pairs above.
InputBankFour::InputBankFour(TabPage1& tab) : InputPanel(kDialog, tab, 4) {}
