/*
 * Lays out four relays for OutputPanel, each with a button, a label and two lamps. The base class
 * drives the lamps in pairs, so their order in the id range, and not their place in this table,
 * decides which one shows which contact.
 */
#include "output_bank_c.h"

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// Relay k owns lamps 2 * k (NO) and 2 * k + 1 (NC): relay 2 has markers 4 and 5, ids 1056 and
// 1057, at x 195 and 229. The labels must stay Static controls, because setLabel() looks for a
// QLabel on a relay panel and for a QLineEdit on an output panel. Their "Static" text is replaced
// at the first showStates(). The NO and NC marks need no id, as their text does not change.
constexpr ui::ControlSpec kControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Relays", 4, 2, 338, 59},
    {OutputPanel::kFirstButtonId + 0, ControlKind::PushButton, "OFF", 25, 29, 55, 15},
    {OutputPanel::kFirstButtonId + 1, ControlKind::PushButton, "OFF", 105, 29, 55, 15},
    {OutputPanel::kFirstButtonId + 2, ControlKind::PushButton, "OFF", 186, 29, 55, 15},
    {OutputPanel::kFirstButtonId + 3, ControlKind::PushButton, "OFF", 266, 29, 55, 15},
    {OutputPanel::kFirstRelayLampMarkerId + 0, ControlKind::Picture, "", 35, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 1, ControlKind::Picture, "", 67, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 2, ControlKind::Picture, "", 115, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 3, ControlKind::Picture, "", 148, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 4, ControlKind::Picture, "", 195, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 5, ControlKind::Picture, "", 229, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 6, ControlKind::Picture, "", 275, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 7, ControlKind::Picture, "", 309, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLabelId + 0, ControlKind::Static, "Static", 25, 46, 55, 8, ControlFlag::AlignCentre},
    {OutputPanel::kFirstRelayLabelId + 1, ControlKind::Static, "Static", 105, 46, 55, 8, ControlFlag::AlignCentre},
    {OutputPanel::kFirstRelayLabelId + 2, ControlKind::Static, "Static", 186, 46, 55, 8, ControlFlag::AlignCentre},
    {OutputPanel::kFirstRelayLabelId + 3, ControlKind::Static, "Static", 266, 46, 55, 8, ControlFlag::AlignCentre},
    // Each mark stands right-aligned two units short of its lamp, so wide fonts never
    // push the text into the lamp.
    {ui::kNoId, ControlKind::Static, "NO", 21, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NO", 101, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NO", 181, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NO", 261, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NC", 53, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NC", 134, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NC", 215, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NC", 295, 17, 12, 8, ControlFlag::AlignRight},
};
// The same size as the output panels' dialogs, so a relay bank takes the same room.
constexpr ui::DialogTemplate kDialog{"OutputBankC", 347, 66, kControls};

} // namespace

// The width counts relays, not lamps: the base class doubles the 4 to get the 8 lamps it passes to
// Bank.
OutputBankC::OutputBankC(TabPage1& tab) : OutputPanel(kDialog, tab, 4, Points::Relays) {}
