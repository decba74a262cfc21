/*
 * Lays out two relays for OutputPanel, with the same id scheme as the panel of four: one button
 * and label per relay, and lamps in NO, NC pairs.
 */
#include "output_bank_c_two.h"

namespace {

using ui::ControlFlag;
using ui::ControlKind;

// Relay 1 owns lamp markers 2 and 3, at x 195 and 228. Its NC mark ends at 214 + 12 = 226, two
// units before the lamp; a lamp that moves must take its mark along.
constexpr ui::ControlSpec kControls[] = {
    {ui::kNoId, ControlKind::GroupBox, "Relays", 4, 2, 338, 59},
    {OutputPanel::kFirstButtonId + 0, ControlKind::PushButton, "OFF", 105, 29, 55, 15},
    {OutputPanel::kFirstButtonId + 1, ControlKind::PushButton, "OFF", 185, 29, 55, 15},
    {OutputPanel::kFirstRelayLampMarkerId + 0, ControlKind::Picture, "", 115, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 1, ControlKind::Picture, "", 147, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 2, ControlKind::Picture, "", 195, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLampMarkerId + 3, ControlKind::Picture, "", 228, 14, 15, 14, ControlFlag::Hidden},
    {OutputPanel::kFirstRelayLabelId + 0, ControlKind::Static, "Static", 105, 46, 55, 8, ControlFlag::AlignCentre},
    {OutputPanel::kFirstRelayLabelId + 1, ControlKind::Static, "Static", 185, 46, 55, 8, ControlFlag::AlignCentre},
    // Each mark stands right-aligned two units short of its lamp, so wide fonts never
    // push the text into the lamp.
    {ui::kNoId, ControlKind::Static, "NO", 101, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NO", 181, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NC", 133, 17, 12, 8, ControlFlag::AlignRight},
    {ui::kNoId, ControlKind::Static, "NC", 214, 17, 12, 8, ControlFlag::AlignRight},
};
constexpr ui::DialogTemplate kDialog{"OutputBankCTwo", 347, 66, kControls};

} // namespace

// Points::Relays selects the relay lamp and label ids; the width of 2 makes four lamps.
OutputBankCTwo::OutputBankCTwo(TabPage1& tab) : OutputPanel(kDialog, tab, 2, Points::Relays) {}
