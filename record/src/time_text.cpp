/*
 * Converts between instants and fixed-width ISO 8601 text. Writing splits the instant into whole
 * seconds and milliseconds, lets the C library find the calendar fields and puts the digits
 * together by hand. Parsing eats the text from the front piece by piece and computes the instant
 * itself, without the C library or its time zone. Period names are cut from the front of the local
 * text, so they rest on its fixed widths.
 */
#include "time_text.h"

#include <charconv>
#include <ctime>

namespace record {
namespace {

using std::chrono::milliseconds;

// These years lie well inside the clock's reach, so an offset of up to 23:59 cannot carry a parsed
// time out of it.
constexpr int kFirstYear = 1700;
constexpr int kLastYear = 2200;

struct Split {
    std::time_t seconds;
    int millisecond;
};

// Whole seconds and the millisecond, rounded down so that times before 1970 keep their date.
Split split(Clock::time_point time)
{
    const auto since = std::chrono::floor<milliseconds>(time.time_since_epoch()).count();
    // Plain division rounds towards zero. One millisecond before 1970, since = -1, gives (-1 -
    // 999) / 1000 = -1 second and -1 + 1000 = 999 milliseconds: 23:59:59.999 of the day before.
    const auto seconds = since >= 0 ? since / 1000 : (since - 999) / 1000;
    return {static_cast<std::time_t>(seconds), static_cast<int>(since - seconds * 1000)};
}

// The width is a minimum and leaves out the sign: 7 at width 3 gives 007, -7 gives -007, and a
// longer number is not shortened.
void appendDigits(std::string& text, long value, int width)
{
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value);
    if (value < 0)
        text += '-';
    text.append(static_cast<size_t>(std::max<long>(0, width - (end - digits))), '0');
    text.append(digits, end);
}

std::string dateAndTime(const std::tm& fields, int millisecond)
{
    std::string text;
    appendDigits(text, fields.tm_year + 1900L, 4);
    text += '-';
    appendDigits(text, fields.tm_mon + 1, 2);
    text += '-';
    appendDigits(text, fields.tm_mday, 2);
    text += 'T';
    appendDigits(text, fields.tm_hour, 2);
    text += ':';
    appendDigits(text, fields.tm_min, 2);
    text += ':';
    appendDigits(text, fields.tm_sec, 2);
    text += '.';
    appendDigits(text, millisecond, 3);
    return text;
}

// Takes exactly `count` digits. On failure `text` stays where it was, though `value` may already
// be overwritten.
bool readDigits(std::string_view& text, int count, int& value)
{
    if (text.size() < static_cast<size_t>(count))
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return true;
}

// A mismatch consumes nothing, which lets parseTimeText try Z, then +, then - at the same place.
bool readChar(std::string_view& text, char expected)
{
    if (text.empty() || text.front() != expected)
        return false;
    text.remove_prefix(1);
    return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long daysFromCivil(long year, int month, int day)
{
    // The year is counted from March, so that a leap day comes last and shifts no later month.
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 becomes year 1969: era 4, year 369 of it, day 306, so day 135080 of the era, and
    // 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

std::string utcText(Clock::time_point time)
{
    const Split at = split(time);
    std::tm fields{};
    gmtime_r(&at.seconds, &fields);
    return dateAndTime(fields, at.millisecond) + 'Z';
}

std::string localText(Clock::time_point time)
{
    const Split at = split(time);
    std::tm fields{};
    localtime_r(&at.seconds, &fields);
    std::string text = dateAndTime(fields, at.millisecond);
    const long offsetMinutes = fields.tm_gmtoff / 60;
    // The sign is written apart from the hours: at -30 minutes the hours are 0 and would lose it.
    text += offsetMinutes < 0 ? '-' : '+';
    appendDigits(text, std::abs(offsetMinutes) / 60, 2);
    text += ':';
    appendDigits(text, std::abs(offsetMinutes) % 60, 2);
    return text;
}

std::optional<Clock::time_point> parseTimeText(std::string_view text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!readDigits(text, 4, year) || !readChar(text, '-') || !readDigits(text, 2, month) || !readChar(text, '-') ||
        !readDigits(text, 2, day) || !readChar(text, 'T') || !readDigits(text, 2, hour) || !readChar(text, ':') ||
        !readDigits(text, 2, minute) || !readChar(text, ':') || !readDigits(text, 2, second) ||
        !readChar(text, '.') || !readDigits(text, 3, millisecond))
        return std::nullopt;
    // The clock counts nanoseconds, which reach from 1678 to 2262.
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;
    int offsetMinutes = 0;
    if (!readChar(text, 'Z')) {
        const bool ahead = readChar(text, '+');
        if (!ahead && !readChar(text, '-'))
            return std::nullopt;
        int offsetHours = 0, offsetRest = 0;
        if (!readDigits(text, 2, offsetHours) || !readChar(text, ':') || !readDigits(text, 2, offsetRest) ||
            offsetHours > 23 || offsetRest > 59)
            return std::nullopt;
        offsetMinutes = (ahead ? 1 : -1) * (offsetHours * 60 + offsetRest);
    }
    if (!text.empty())
        return std::nullopt;
    // The text gives local time, so the offset is taken away: 10:00+01:00 is 09:00 UTC.
    const long long seconds =
        daysFromCivil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second - offsetMinutes * 60LL;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(seconds) +
                                                                           milliseconds(millisecond)));
}

std::string periodText(Clock::time_point time, Rotation rotation)
{
    // When clocks go back, the repeated hour gets the same name twice, as the offset is not part
    // of it.
    const std::string local = localText(time);
    // 2026-12-15T09:00:00.000+01:00: the date, and the hour after the T
    return rotation == Rotation::Hourly ? local.substr(0, 13) : local.substr(0, 10);
}

} // namespace record
