/*
 * Lays out eight output points and hands the layout to OutputPanel, which does all the work at run
 * time. The two meet only through the control ids: the base class finds each point's button and
 * label as first id plus point, so the ids must run without gaps from 0 to 7.
 */
#include "output_bank_a.h"

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// Read-only stops typing, while OutputPanel::setLabel can still write the point's number into the
// box.
constexpr ui::ControlFlags kLabelFlags = ControlFlag::ReadOnly | ControlFlag::AlignCentre;

// The four numbers are x, y, width and height. Columns are 40 units apart: button 3 stands at 15 +
// 3 * 40 = 135, and its 15-wide lamp ten units further in, at 145, which centres it over the
// 35-wide button. The id ranges touch: button 7 has id 1026 and label 0 has 1027, so a ninth
// button would take a label's id.
constexpr ui::ControlSpec kControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Digital Outputs", 4, 2, 338, 59},
    {OutputPanel::kFirstButtonId + 0, ControlKind::PushButton, "OFF", 15, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 1, ControlKind::PushButton, "OFF", 55, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 2, ControlKind::PushButton, "OFF", 95, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 3, ControlKind::PushButton, "OFF", 135, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 4, ControlKind::PushButton, "OFF", 175, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 5, ControlKind::PushButton, "OFF", 215, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 6, ControlKind::PushButton, "OFF", 255, 30, 35, 15},
    {OutputPanel::kFirstButtonId + 7, ControlKind::PushButton, "OFF", 295, 30, 35, 15},
    {OutputPanel::kFirstOutputLampMarkerId + 0, ControlKind::Picture, "", 25, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 1, ControlKind::Picture, "", 65, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 2, ControlKind::Picture, "", 105, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 3, ControlKind::Picture, "", 145, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 4, ControlKind::Picture, "", 185, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 5, ControlKind::Picture, "", 225, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 6, ControlKind::Picture, "", 265, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLampMarkerId + 7, ControlKind::Picture, "", 305, 15, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstOutputLabelId + 0, ControlKind::Edit, "", 18, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 1, ControlKind::Edit, "", 59, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 2, ControlKind::Edit, "", 99, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 3, ControlKind::Edit, "", 139, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 4, ControlKind::Edit, "", 179, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 5, ControlKind::Edit, "", 219, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 6, ControlKind::Edit, "", 259, 46, 27, 12, kLabelFlags},
    {OutputPanel::kFirstOutputLabelId + 7, ControlKind::Edit, "", 299, 46, 27, 12, kLabelFlags},
};
// The frame ends at 4 + 338 = 342 and 2 + 59 = 61, which leaves five units free at the right and
// the bottom.
constexpr ui::DialogTemplate kDialog{"OutputBankA", 347, 66, kControls};

} // namespace

// The width must match the table, since the base class looks up a button and a label for each
// point below it.
OutputBankA::OutputBankA(TabPage1& tab) : OutputPanel(kDialog, tab, 8, Points::Outputs) {}
