// What the A/D Inputs tab knows of each model with analog inputs: its channels, the entries
// of its range lists and the code each stands for, its channel modes, which lists it shows,
// and how a raw reading becomes the text in a channel's value field.
//
//   const values::AnalogModel& model = values::analogModel(470);
//   int channels = values::channelCount(model, 0);                  // 16 single-ended
//   values::ValueContext context{.model = 470, .resolution = model.resolution};
//   std::string text = values::valueText(context, 3, 0x0800);      // "-10.000 V"
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace values {

// Byte 0 of ad_config_s: how the inputs are referenced.
inline constexpr uint8_t kReferenceNotSet = 0;
inline constexpr uint8_t kGroundReferenced = 1;
inline constexpr uint8_t kFloating = 3;

// Byte 1 of ad_config_s, the entry chosen in the channel mode list.
inline constexpr int kSingleEnded = 0;
inline constexpr int kCurrentLoop = 2;

// Channels per page; a 16-channel module shows them in two groups.
inline constexpr int kChannelsPerGroup = 8;
inline constexpr int kAdChannelCount = 16;  // range codes in ad_config_s

// What a value field shows before the first reading and while the module is not answering.
inline constexpr std::string_view kUnknownValueText = "?.?? V";

struct RangeEntry {
    std::string_view text;
    uint8_t code;
};

// How a range code picks its entry in a range list.
enum class RangeSelection {
    ByPosition,  // the entry at the code's position; no selection past the last entry
    ByCode,      // the entry standing for the code; the first entry when none does
};

// Which of the three value-text rules a model follows.
enum class ValueRule {
    Scaled,         // single-precision volts from the span of the code
    Precision,      // signed readings times a double-precision factor per code
    FixedFactors,   // a factor per code; no hexadecimal form
};

// Where the range codes come from and go to.
enum class RangeAccess {
    Configuration,   // IOCTL_GET_AD_CONFIG / IOCTL_SET_AD_CONFIG, with the channel mode
    RangeFunctions,  // QX_GetAnalogInputRanges / QX_SetAnalogInputRanges only
    WriteOnly,       // nothing is read at opening (every code starts 0); written as a configuration
};

struct AnalogModel {
    std::span<const uint16_t> codes;
    int channels;          // before the channel mode halves them
    std::span<const RangeEntry> ranges;
    int rangeLists;        // slots given the entries
    RangeSelection selection;
    int resolution;        // bits of the converter
    float shunt;           // ohms of the current-loop resistor
    ValueRule rule;
    RangeAccess access;
    std::span<const std::string_view> modes;  // channel mode list entries
    bool showsGain;
    bool showsGroups;
    bool showsModes;
    bool showsReference;
    float spanOfHighestCode;  // volts of code 3
};

// The entry of `model`; a model without analog inputs gets one with no channels.
const AnalogModel& analogModel(uint16_t model);

// Channels shown in the chosen mode: halved in the second and third modes.
int channelCount(const AnalogModel& model, int modeIndex);
// Slots on the page, at most one group.
int shownSlots(const AnalogModel& model, int modeIndex);

// "Channel 1 - 8" and "Channel 9 - 16" for 16 channels; empty for none.
std::vector<std::string> groupEntries(int channelCount);

// The entry that shows `code`, -1 for none.
int entryOfCode(const AnalogModel& model, uint8_t code);
// The code stored for a choice of entry `entry`.
uint8_t codeOfEntry(const AnalogModel& model, int entry);

// Index in ad_config_s of the range code of 0-based `channel`.
inline constexpr int rangeByteOf(int channel) { return 2 + channel; }

// The reference byte for the device configuration list's entry, -1 for no selection.
uint8_t referenceOfEntry(int entry);

struct ValueContext {
    uint16_t model = 0;
    bool hexadecimal = false;
    bool gainTicked = false;   // "10x Hardware Gain Enabled"
    bool currentLoop = false;  // the channel mode list has its third entry
    int resolution = 12;
    float shunt = 1.0f;
};

// A reading in the units its range shows, and how a value field writes the number.
struct Quantity {
    double value = 0;
    std::string_view unit;  // "V", "mV" or "mA"; empty for a range that shows the raw bits, whose value is the reading
    int decimals = 3;
    bool sign = true;  // "+" in front of a positive value too
};

// The reading `raw` of a channel whose range code is `code` in its units. The hexadecimal
// box changes how a field shows it, not what it is.
Quantity adQuantity(const ValueContext& context, uint8_t code, uint16_t raw);

// The text of one value field: adQuantity written with its decimals and unit, or the raw bits.
std::string valueText(const ValueContext& context, uint8_t code, uint16_t raw);

} // namespace values
