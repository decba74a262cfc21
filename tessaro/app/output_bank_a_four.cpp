/*
 * Lays out four output points for OutputPanel, which finds the controls by first id plus point and
 * fills in captions, labels and lamps.
 */
#include "output_bank_a_four.h"

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr ui::ControlFlags kLabelFlags = ControlFlag::ReadOnly | ControlFlag::AlignCentre;

// The buttons stand at 96 + 40 * k, so the row runs from 96 to 216 + 35 = 251; its middle, 173.5,
// is also the middle of the 347-wide dialog.
constexpr ui::ControlSpec kControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Digital Outputs", 4, 2, 338, 59},
    {OutputPanel::kFirstButtonId + 0, ControlKind::PushButton, "OFF", 96, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 1, ControlKind::PushButton, "OFF", 136, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 2, ControlKind::PushButton, "OFF", 176, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 3, ControlKind::PushButton, "OFF", 216, 30, 35, 15},
    {OutputPanel::kFirstOutputLampMarkerId + 0, ControlKind::Picture, "", 106, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 1, ControlKind::Picture, "", 146, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 2, ControlKind::Picture, "", 186, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 3, ControlKind::Picture, "", 226, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLabelId + 0, ControlKind::Edit, "", 99, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 1, ControlKind::Edit, "", 140, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 2, ControlKind::Edit, "", 180, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 3, ControlKind::Edit, "", 220, 46, 27, 12, kLabelFlags},
};
constexpr ui::DialogTemplate kDialog{"OutputBankAFour", 347, 66, kControls};

} // namespace

// With a width of 4, showStates() reads only bits 0 to 3 of a reported value, and each run of the
// bank covers four points.
OutputBankAFour::OutputBankAFour(TabPage1& tab) : OutputPanel(kDialog, tab, 4, Points::Outputs) {}
