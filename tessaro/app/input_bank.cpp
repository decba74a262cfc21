/*
 * Lays out eight lamps with a numbered box under each and leaves their updating to InputPanel.
 */
#include "input_bank.h"

namespace {

using ui::ControlFlag;
using ui::ControlKind;

constexpr ui::ControlFlags kLabelFlags = ControlFlag::ReadOnly | ControlFlag::AlignCentre;

// The ids must run on without gaps, as showStates() reaches box k at kFirstLabelId + k. Eight
// boxes take 1028 to 1035, right up to the first lamp at 1036, so a ninth would collide with it.
// Columns are 40 units apart: for k = 3 the lamp stands at 25 + 3 x 40 = 145 and its box at 140,
// five units to the left because it is ten units wider.
constexpr ui::ControlSpec kControls[] = {
    {InputPanel::kGroupBoxId, ControlKind::GroupBox, "Digital Inputs", 4, 2, 338, 59},
    {InputPanel::kFirstLampMarkerId + 0, ControlKind::Picture, "", 25, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 1, ControlKind::Picture, "", 65, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 2, ControlKind::Picture, "", 105, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 3, ControlKind::Picture, "", 145, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 4, ControlKind::Picture, "", 185, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 5, ControlKind::Picture, "", 225, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 6, ControlKind::Picture, "", 265, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLampMarkerId + 7, ControlKind::Picture, "", 305, 20, 15, 14, ControlFlag::Hidden},
    {InputPanel::kFirstLabelId + 0, ControlKind::Edit, "", 20, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 1, ControlKind::Edit, "", 60, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 2, ControlKind::Edit, "", 100, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 3, ControlKind::Edit, "", 140, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 4, ControlKind::Edit, "", 180, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 5, ControlKind::Edit, "", 220, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 6, ControlKind::Edit, "", 260, 35, 25, 12, kLabelFlags},
    {InputPanel::kFirstLabelId + 7, ControlKind::Edit, "", 300, 35, 25, 12, kLabelFlags},
};
constexpr ui::DialogTemplate kDialog{"InputBank", 347, 66, kControls};

} // namespace

// The 8 must match the rows above: showStates() fetches a box for every k below it.
InputBank::InputBank(TabPage1& tab) : InputPanel(kDialog, tab, 8) {}
