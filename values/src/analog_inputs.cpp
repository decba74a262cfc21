/*
 * Holds the table of A/D models and turns range codes and raw readings into list entries,
 * quantities and display text. analogModel finds a model's entry, and that entry steers the rest:
 * its selection sets how list positions map to range codes, its value rule how a reading is
 * converted. A reading passes from valueText through adQuantity to one of three converters and
 * comes back with its unit, decimals and sign flag for formatting. The tables are constant, so the
 * functions share no changeable state.
 */
#include <values/analog_inputs.h>

#include <values/decimal_text.h>

#include <algorithm>
#include <array>

namespace values {
namespace {

constexpr uint16_t kModels170[] = {170};
constexpr uint16_t kModels370[] = {370};
constexpr uint16_t kModels470[] = {470};
constexpr uint16_t kModels8227[] = {8227};
constexpr uint16_t kModels570[] = {570, 9137};
constexpr uint16_t kModels6510[] = {6510, 9181};
constexpr uint16_t kModels6511[] = {6511, 9189};
constexpr uint16_t kModels6512[] = {6512, 9187};
constexpr uint16_t kModels6513[] = {6513, 9243};

// Each code equals its position here, which ByPosition relies on; reordering the list would select
// wrong ranges.
constexpr RangeEntry kVoltRanges[] = {
    {"0 to 5 Volts", 0}, {"+/- 5 Volts", 1}, {"0 to 10 Volts", 2}, {"+/- 10 Volts", 3}};
// Code 2 stands first, so position and code differ and the model must use ByCode.
constexpr RangeEntry kRanges370[] = {{"0 to 10 VDC", 2}, {"0 to 24 mA", 0}};
constexpr RangeEntry kRanges570[] = {{"+/- 5 Volts", 1}, {"+/- 15 Volts", 3}};
constexpr RangeEntry kRanges6510[] = {{"RAW Hex", 0}, {"0 to 5 VDC", 1}, {"0 to 10 VDC", 2}, {"0 to 20 mA", 3}};
constexpr RangeEntry kRanges6511[] = {{"0 to 5 Volts", 0}};
constexpr RangeEntry kRanges6512[] = {{"+/- 5 Volts", 1}};
constexpr RangeEntry kRanges6513[] = {{"+/- 10 VDC", 3}, {"+/- 5 VDC", 1},    {"+/- 1 VDC", 4},
                                      {"+/- 0.5 VDC", 5}, {"+/- 0.15 VDC", 6}, {"0 to 25 mA", 7}};

// The order matters: channelCount halves the channels for indexes 1 and 2.
constexpr std::string_view kModes470[] = {"16 Single-Ended A/D Inputs", "8 Differential A/D Inputs",
                                          "8 Current Loop A/D Inputs"};
constexpr std::string_view kModes170[] = {"8 Single-Ended A/D Inputs", "4 Differential A/D Inputs"};
constexpr std::string_view kModes370[] = {"2 Single-Ended A/D Inputs"};
constexpr std::string_view kNoModes[] = {"Invalid"};

constexpr float kShunt = 249.0f;
constexpr float kShunt370 = 200.0f;
constexpr float kNoShunt = 1.0f;  // the value texts of these models never use it

using enum RangeSelection;
using enum ValueRule;
using enum RangeAccess;

// codes, channels, ranges, range lists, selection, resolution, shunt, value rule, access,
// modes, gain box, group list, mode list, device configuration list, span of code 3
constexpr std::array<AnalogModel, 9> kAnalogModels = {{
    {kModels170, 8, kVoltRanges, 8, ByPosition, 12, kShunt, Scaled, Configuration, kModes170, false, true, true, false, 20},
    {kModels370, 2, kRanges370, 2, ByCode, 12, kShunt370, Scaled, Configuration, kModes370, false, true, true, false, 20},
    {kModels470, 16, kVoltRanges, 8, ByPosition, 12, kShunt, Scaled, Configuration, kModes470, true, true, true, false, 20},
    {kModels8227, 16, kVoltRanges, 8, ByPosition, 12, kShunt, Scaled, Configuration, kNoModes, true, true, true, false, 20},
    {kModels570, 8, kRanges570, 8, ByCode, 16, kShunt, Scaled, Configuration, kNoModes, false, false, false, true, 30},
    {kModels6510, 8, kRanges6510, 8, ByCode, 16, kNoShunt, FixedFactors, WriteOnly, {}, false, false, false, false, 20},
    {kModels6511, 6, kRanges6511, 8, ByPosition, 12, kShunt, Scaled, Configuration, kNoModes, false, true, false, false, 20},
    {kModels6512, 6, kRanges6512, 8, ByCode, 12, kShunt, Scaled, Configuration, kNoModes, false, true, false, false, 20},
    {kModels6513, 8, kRanges6513, 8, ByCode, 16, kNoShunt, Precision, RangeFunctions, {}, false, false, false, false, 20},
}};

// A model code missing from the table: the page shows "Invalid" and no channel.
constexpr AnalogModel kNoAnalogInputs = {
    {}, 0, {}, 8, ByPosition, 12, kShunt, Scaled, Configuration, kNoModes, false, true, true, false, 20};

std::string hexText(uint16_t raw)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[raw >> 12 & 0xF], kDigits[raw >> 8 & 0xF], kDigits[raw >> 4 & 0xF], kDigits[raw & 0xF]};
}

// The factors run past the range labels: raw 65535 gives 6 V for code 1, 12 V for code 2 and about
// 24.096 mA for code 3. Other codes return the raw number without a unit, which valueText takes as
// the cue for hex.
Quantity fixedFactorQuantity(uint8_t code, uint16_t raw)
{
    switch (code) {
    case 1: return {raw * 0.00009155413138017853, "V", 3, true};
    case 2: return {raw * 0.00018310826276035706, "V", 3, true};
    case 3: return {raw * 0.00036768727461919084, "mA", 3, true};
    default: return {static_cast<double>(raw), "", 0, false};
    }
}

Quantity precisionQuantity(uint8_t code, uint16_t raw)
{
    // Code 7 has no negative side, so its raw value stays unsigned: 65535 gives about 24.938 mA.
    // For the other codes the same bits mean -1.
    const double reading = code == 7 ? raw : static_cast<int16_t>(raw);
    switch (code) {
    case 1: return {reading * 0.00015335317006179901, "V", 3, true};
    case 4: return {reading * 0.000030518043793392844, "V", 3, true};
    case 5: return {reading * 0.015320057984283207, "mV", 1, true};
    case 6: return {reading * 0.0046723125047684454, "mV", 2, true};
    case 7: return {reading * 0.00038052423682534723, "mA", 3, false};
    default: return {reading * 0.00030518043793392844, "V", 3, true};
    }
}

// The codes whose range runs below zero read the converter's bits as a signed number: its
// low 12 or 16 bits, the top one of them the sign. Whatever a faulty module sets above a
// 12-bit reading is not taken for a voltage no range has.
int32_t signedReading(uint8_t code, uint16_t raw, int resolution)
{
    if (code != 1 && code != 3)
        return raw;
    const int32_t signBit = resolution == 16 ? 0x8000 : 0x800;
    // At 12 bits the mask is 0xFFF: raw 0xFFFF becomes 4095, the sign bit 0x800 is set, and 4095 -
    // 4096 gives -1.
    const int32_t reading = raw & (2 * signBit - 1);
    return (reading & signBit) != 0 ? reading - 2 * signBit : reading;
}

Quantity scaledQuantity(const ValueContext& context, const AnalogModel& model, uint8_t code, uint16_t raw)
{
    const float fullScale = context.resolution == 16 ? 65536.0f : 4096.0f;
    float span = 0.0f;
    // The span is the full width of the range, not its top: +/- 5 V is 10 wide. Raw 0xC00 at 12
    // bits under code 1 is -1024, and -1024 / 4096 * 10 gives -2.5 V. An unlisted code keeps span
    // 0 and so reads as zero.
    switch (code) {
    case 0: span = 5.0f; break;
    case 1:
    case 2: span = 10.0f; break;
    case 3: span = model.spanOfHighestCode; break;
    default: break;
    }
    float gain = 1.0f;
    // The 370 has no gain box, so the two factors never compete. Its code 2 reaches about 10.507 V
    // at raw 4095.
    if (model.showsGain && context.gainTicked)
        gain = 0.1f;
    else if (context.model == 370 && code == 2)
        gain = 1.0509067f;
    const float volts = static_cast<float>(signedReading(code, raw, context.resolution)) / fullScale * span * gain;
    // Returning here keeps these models in volts even when the context has currentLoop set.
    if (model.showsReference)
        return {volts, "V", 3, true};
    // Volts over the shunt's ohms, times 1000, gives milliamps. For the 370 with a shunt of 200,
    // raw 4095 is about 4.999 V, or 24.994 mA.
    if (context.currentLoop || (context.model == 370 && code == 0))
        return {volts / context.shunt * 1000.0f, "mA", 3, false};
    // One 12-bit step of a 10 V span is about 0.0024 V; at a tenth of that, three decimals would
    // hide single steps.
    return {volts, "V", context.gainTicked ? 4 : 3, true};
}

} // namespace

// The reference points into constant tables, so it stays valid for the whole run. An unknown code
// yields the entry with no channels and no ranges instead of a failure.
const AnalogModel& analogModel(uint16_t model)
{
    for (const AnalogModel& entry : kAnalogModels)
        if (std::ranges::find(entry.codes, model) != entry.codes.end())
            return entry;
    return kNoAnalogInputs;
}

int channelCount(const AnalogModel& model, int modeIndex)
{
    return modeIndex == 1 || modeIndex == 2 ? model.channels / 2 : model.channels;
}

// The cap keeps the result within the one group that readChannels can hold.
int shownSlots(const AnalogModel& model, int modeIndex)
{
    return std::min(channelCount(model, modeIndex), kChannelsPerGroup);
}

// A 470 gives two entries single-ended but one in its halved modes, where 8 channels remain. The
// smaller counts are those of the 370, the 6511 and 6512, and the 170 in differential mode; other
// counts, zero included, give no entries.
std::vector<std::string> groupEntries(int channelCount)
{
    if (channelCount >= kChannelsPerGroup) {
        std::vector<std::string> entries = {"Channel 1 - 8"};
        if (channelCount == kAdChannelCount)
            entries.emplace_back("Channel 9 - 16");
        return entries;
    }
    if (channelCount == 2 || channelCount == 4 || channelCount == 6)
        return {"Channel 1 - " + std::to_string(channelCount)};
    return {};
}

// The two selections treat an unknown code differently: ByPosition gives -1, no entry, while
// ByCode falls back to the first entry and gives -1 only for an empty list. On a 370, code 0 is
// entry 1; on a 470, code 7 is -1.
int entryOfCode(const AnalogModel& model, uint8_t code)
{
    const int entries = static_cast<int>(model.ranges.size());
    if (model.selection == ByPosition)
        return code < entries ? code : -1;
    const auto found = std::ranges::find(model.ranges, code, &RangeEntry::code);
    if (found != model.ranges.end())
        return static_cast<int>(found - model.ranges.begin());
    return entries > 0 ? 0 : -1;
}

uint8_t codeOfEntry(const AnalogModel& model, int entry)
{
    if (entry >= 0 && entry < static_cast<int>(model.ranges.size()))
        return model.ranges[static_cast<size_t>(entry)].code;
    // An entry outside the list is passed through as a byte, so -1 becomes 255.
    return static_cast<uint8_t>(entry);
}

uint8_t referenceOfEntry(int entry)
{
    // Anything but entry 1, including -1 for no selection, counts as ground referenced.
    return entry == 1 ? kFloating : kGroundReferenced;
}

Quantity adQuantity(const ValueContext& context, uint8_t code, uint16_t raw)
{
    const AnalogModel& model = analogModel(context.model);
    switch (model.rule) {
    case FixedFactors: return fixedFactorQuantity(code, raw);
    case Precision: return precisionQuantity(code, raw);
    case Scaled: break;
    }
    return scaledQuantity(context, model, code, raw);
}

std::string valueText(const ValueContext& context, uint8_t code, uint16_t raw)
{
    // FixedFactors models ignore the hexadecimal flag; they show hex only through a range code
    // without a unit.
    const bool showsHex = context.hexadecimal && analogModel(context.model).rule != FixedFactors;
    const Quantity quantity = adQuantity(context, code, raw);
    if (showsHex || quantity.unit.empty())
        return hexText(raw);
    // The sign flag puts a plus before positive values: "+2.500 V", but "12.000 mA" where the flag
    // is off.
    const std::string number =
        quantity.sign ? signedFixedText(quantity.value, quantity.decimals) : fixedText(quantity.value, quantity.decimals);
    return number + " " + std::string(quantity.unit);
}

} // namespace values
