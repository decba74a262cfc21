/*
 * Names the points of a module, counts them per model and turns their raw values into quantities.
 * kKindNames ties each kind to its two-letter prefix and serves both directions, pointName and
 * parsePoint. Counts are drawn from the catalogue, the bank layouts and the analog model, and
 * pointsOf lists the points by walking the names with those counts. The functions depend on their
 * arguments and constant tables alone.
 */
#include <values/points.h>

#include <values/analog_outputs.h>
#include <values/model_catalogue.h>

#include <corvex/bank_layouts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace values {
namespace {

struct KindName {
    PointKind kind;
    std::string_view prefix;
};

// The order here is the order in which pointsOf lists the kinds. Prefixes must be two lower-case
// letters, because parsePoint compares the first two characters after lowering them.
constexpr std::array<KindName, 5> kKindNames = {{
    {PointKind::AnalogInput, "ad"},
    {PointKind::DigitalInput, "di"},
    {PointKind::DigitalOutput, "do"},
    {PointKind::AnalogOutput, "da"},
    {PointKind::CurrentOutput, "ma"},
}};

// Goes by the tab list in the catalogue, so giving a model TAB_DA_OUTPUTS there also gives it D/A
// points. A model that is not listed has none.
bool hasDaPage(uint16_t model)
{
    const ModelEntry* entry = findModel(model);
    return entry != nullptr && std::ranges::find(entry->tabs, TAB_DA_OUTPUTS) != entry->tabs.end();
}

int digitalPoints(uint16_t model, bool inputs)
{
    int points = 0;
    for (const bank_io_type bank : corvex::fixedBankLayout(model))
        if ((corvex::bankDataType(bank) == DISCRETE_INPUTS) == inputs)
            points += corvex::bankWidth(bank);
    return points;
}

} // namespace

std::string pointName(Point point)
{
    const auto found = std::ranges::find(kKindNames, point.kind, &KindName::kind);
    // The result is used without a test for the end, so a new kind needs a row in kKindNames
    // before it can be named.
    return std::string(found->prefix) + std::to_string(point.channel);
}

std::variant<Point, std::string> parsePoint(std::string_view name)
{
    const std::string unknown = "unknown point \"" + std::string(name) + "\" (expected ad, di, do, da or ma and a channel from 1, such as ad1)";
    // Guarantees two prefix characters and at least one more, which the indexing and
    // digits.front() below rely on.
    if (name.size() < 3)
        return unknown;
    std::string prefix = {static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))),
                          static_cast<char>(std::tolower(static_cast<unsigned char>(name[1])))};
    const auto found = std::ranges::find(kKindNames, prefix, &KindName::prefix);
    const std::string_view digits = name.substr(2);
    int channel = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), channel);
    // The number must reach the end of the text and be at least 1: AD12 gives channel 12, while
    // ad0, ad1x and a number too large for an int are refused. Whether a model has that channel is
    // left to pointCount.
    if (found == kKindNames.end() || error != std::errc() || end != digits.data() + digits.size() || channel < 1
        || !std::isdigit(static_cast<unsigned char>(digits.front())))
        return unknown;
    return Point{found->kind, channel};
}

int pointCount(uint16_t model, PointKind kind, int adChannelMode)
{
    switch (kind) {
    // The one count that depends on adChannelMode.
    case PointKind::AnalogInput: return channelCount(analogModel(model), adChannelMode);
    case PointKind::DigitalInput: return digitalPoints(model, true);
    case PointKind::DigitalOutput: return digitalPoints(model, false);
    case PointKind::AnalogOutput: return hasDaPage(model) ? kDaChannels : 0;
    case PointKind::CurrentOutput: return currentOutputChannels(model);
    }
    return 0;
}

std::vector<Point> pointsOf(uint16_t model, int adChannelMode)
{
    std::vector<Point> points;
    for (const KindName& kind : kKindNames)
        for (int channel = 1; channel <= pointCount(model, kind.kind, adChannelMode); ++channel)
            points.push_back({kind.kind, channel});
    return points;
}

bool isOutput(PointKind kind)
{
    return kind == PointKind::DigitalOutput || kind == PointKind::AnalogOutput || kind == PointKind::CurrentOutput;
}

std::optional<Quantity> pointValue(Point point, const PointScale& scale, uint16_t raw)
{
    switch (point.kind) {
    case PointKind::AnalogInput: return adQuantity(scale.analog, scale.adRange, raw);
    case PointKind::DigitalInput:
    // Keeps the lowest bit, so the value is 0 or 1 whatever else raw holds.
    case PointKind::DigitalOutput: return Quantity{static_cast<double>(raw & 1), "", 0, false};
    case PointKind::AnalogOutput: {
        const std::optional<double> volts = daVolts(scale.daRange, raw);
        // A range code without a scale gives no value rather than 0 V, so callers can tell the two
        // apart.
        if (!volts)
            return std::nullopt;
        return Quantity{*volts, "V", 3, false};
    }
    case PointKind::CurrentOutput: return Quantity{currentMilliamps(raw), "mA", 3, false};
    }
    return std::nullopt;
}

} // namespace values
