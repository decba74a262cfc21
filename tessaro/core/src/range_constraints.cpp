/*
 * Reads, checks and packs the limits a module puts on its slave ID and baud code. Typed text goes
 * through fieldNumber and then the slave ID check, while the limits travel to and from the module
 * as registers of two bytes each. The two byte conversions must keep the same register order, or
 * limits would change places on a round trip.
 */
#include <tessaro/range_constraints.h>

#include <tessaro/line_lists.h>

#include <algorithm>
#include <charconv>

namespace tessaro {

namespace {

constexpr int kModelsWithConstraints[] = {410, 420, 421, 430, 440, 450, 520, 530, 540, 570, 580, 9137};
constexpr size_t kConstraintBaudCodes = 10;
constexpr int kLowestSlaveId = 1;
constexpr int kHighestSlaveId = 247;

bool isSlaveId(long long value) { return value >= kLowestSlaveId && value <= kHighestSlaveId; }

} // namespace

long long fieldNumber(const std::string& text)
{
    // A number too long to hold is one no range holds, never wrapped round into one that
    // some range might.
    long long value = 0;
    // Parsing stops at the first character that doesn't fit, so "12abc" gives 12.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return -1;
    // Text with no leading number, such as an empty field, counts as 0, which the slave ID check
    // then turns down.
    return end == text.data() ? 0 : value;
}

bool hasRangeConstraints(int model) { return std::ranges::find(kModelsWithConstraints, model) != std::end(kModelsWithConstraints); }

std::vector<std::string> constraintBaudTexts()
{
    std::vector<std::string> texts = baudRateListTexts();
    // The minimum keeps resize from growing a shorter list, which would add empty entries.
    texts.resize(std::min(texts.size(), kConstraintBaudCodes));
    return texts;
}

RangeConstraints constraintsFromBytes(const ConstraintBytes& bytes)
{
    // High byte first: bytes 0x00 and 0xF7 make 247.
    auto reg = [&bytes](size_t index) { return bytes[2 * index] << 8 | bytes[2 * index + 1]; };
    return {reg(0), reg(1), reg(2), reg(3)};
}

ConstraintBytes constraintBytes(const RangeConstraints& constraints)
{
    ConstraintBytes bytes{};
    // The position in this array is the register index. Values are cut to 16 bits when split
    // below.
    const int values[] = {constraints.lowSlaveId, constraints.highSlaveId, constraints.lowBaudCode,
                          constraints.highBaudCode};
    for (size_t index = 0; index < kConstraintRegisterCount; ++index) {
        bytes[2 * index] = static_cast<uint8_t>(values[index] >> 8);
        bytes[2 * index + 1] = static_cast<uint8_t>(values[index] & 0xFF);
    }
    return bytes;
}

std::optional<std::string> slaveIdRangeError(const std::string& lowText, const std::string& highText)
{
    const long long low = fieldNumber(lowText);
    const long long high = fieldNumber(highText);
    if (!isSlaveId(low))
        return "Invalid Low Address Range" + lowText;
    if (!isSlaveId(high))
        return "Invalid High Address Range " + highText;
    // Both ends are known to be slave IDs by now. Equal ends pass, giving a range of a single ID.
    if (low > high)
        return "Low Address is greater than high address";
    return std::nullopt;
}

} // namespace tessaro
