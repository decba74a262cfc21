// Times as a record writes them: ISO 8601 to the millisecond, in UTC and in local time with
// its offset, built from digits alone so that no locale changes them.
#pragma once

#include <record/record.h>

#include <optional>
#include <string>
#include <string_view>

namespace record {

// 2026-12-15T09:00:00.123Z
std::string utcText(Clock::time_point time);
// 2026-12-15T10:00:00.123+01:00, in the time zone of the process (TZ)
std::string localText(Clock::time_point time);
// Either form back into the instant; nothing when the text is not one of them.
std::optional<Clock::time_point> parseTimeText(std::string_view text);

// The local period a time falls in, as a file name shows it: 2026-12-15T09 or 2026-12-15.
std::string periodText(Clock::time_point time, Rotation rotation);

} // namespace record
