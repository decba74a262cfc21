/*
 * Renders a BusRecord in three forms: a line for people, a JSON object and a CSV row. They share
 * the helpers for directions, hex bytes and outcome words, but differ in shape. JSON carries the
 * time as raw microseconds and the exception code as a number of its own, while the line and the
 * row show local clock time and fold the exception into the outcome text.
 */
#include <corvex/bus_record_text.h>

#include <cstdio>
#include <ctime>

namespace corvex {
namespace {

const char* directionName(FrameDirection direction)
{
    return direction == FrameDirection::Request ? "request" : "reply";
}

// Meanings and outcomes are the library's own words: they hold no quote, backslash or
// control character, so only the quote needs a thought in CSV.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

std::string busTimeText(BusTime time)
{
    // Rounding down, not towards zero, keeps the remainder between 0 and 999999 even for times
    // before the epoch, so the six-digit fraction is never negative.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&whole, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06lld", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>((time - seconds).count()));
    return text;
}

std::string hexBytes(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        // High nibble first: 0x3F takes digits 3 and 15 and gives "3F".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

const char* directionArrow(FrameDirection direction)
{
    return direction == FrameDirection::Request ? "->" : "<-";
}

std::string recordLine(const BusRecord& record)
{
    return busTimeText(record.time) + " " + directionArrow(record.direction) + " slave " + std::to_string(record.unit) +
           "  " + record.meaning + "  " + outcomeText(record) + "  [" + hexBytes(record.bytes) + "]";
}

std::string recordJson(const BusRecord& record)
{
    std::string json = "{\"time_us\":" + std::to_string(record.time.time_since_epoch().count()) +
                       ",\"direction\":" + quoted(directionName(record.direction)) +
                       ",\"unit\":" + std::to_string(record.unit) + ",\"function\":" + std::to_string(record.function) +
                       ",\"meaning\":" + quoted(record.meaning) + ",\"outcome\":" + quoted(outcomeName(record.outcome));
    // The key is present only for exceptions, so a reader of the JSON must treat it as optional.
    if (record.outcome == FrameOutcome::Exception)
        json += ",\"exception\":" + std::to_string(record.exceptionCode);
    return json + ",\"bytes\":" + quoted(hexBytes(record.bytes)) + "}";
}

std::string csvHeader()
{
    return "time,direction,unit,function,meaning,outcome,bytes";
}

std::string csvRow(const BusRecord& record)
{
    // The order must stay that of csvHeader. The bytes need no quotes, being hex digits and spaces
    // only.
    return busTimeText(record.time) + "," + directionName(record.direction) + "," + std::to_string(record.unit) + "," +
           std::to_string(record.function) + "," + quoted(record.meaning) + "," + quoted(outcomeText(record)) + "," +
           hexBytes(record.bytes);
}

} // namespace corvex
