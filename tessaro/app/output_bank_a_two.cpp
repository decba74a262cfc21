/*
 * Lays out two output points for OutputPanel, which reaches them by first id plus point, 0 and 1.
 */
#include "output_bank_a_two.h"

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr ui::ControlFlags kLabelFlags = ControlFlag::ReadOnly | ControlFlag::AlignCentre;

// Each lamp starts ten units right of its button's edge (96 and 106, 200 and 210), which centres
// its 15 units over the button's 35.
constexpr ui::ControlSpec kControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Digital Outputs", 4, 2, 338, 59},
    {OutputPanel::kFirstButtonId + 0, ControlKind::PushButton, "OFF", 96, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 1, ControlKind::PushButton, "OFF", 200, 30, 35, 15},
    {OutputPanel::kFirstOutputLampMarkerId + 0, ControlKind::Picture, "", 106, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 1, ControlKind::Picture, "", 210, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLabelId + 0, ControlKind::Edit, "", 99, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 1, ControlKind::Edit, "", 204, 46, 27, 12, kLabelFlags},
};
constexpr ui::DialogTemplate kDialog{"OutputBankATwo", 347, 66, kControls};

} // namespace

OutputBankATwo::OutputBankATwo(TabPage1& tab) : OutputPanel(kDialog, tab, 2, Points::Outputs) {}
