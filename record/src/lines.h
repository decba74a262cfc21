// One sample as one line of a record, and back. Texts are kept on one line (a line break in a
// reason is written as a space), so a record is read line by line.
#pragma once

#include <record/record.h>

#include <string>
#include <string_view>
#include <variant>

namespace record {

// The line with its line end: CRLF for CSV, as spreadsheets expect, LF for JSON lines.
std::string csvLine(const Sample& sample);
std::string jsonLine(const Sample& sample);

// A line without its line end; the error says what is wrong in it.
std::variant<Sample, std::string> parseCsvLine(std::string_view line);
std::variant<Sample, std::string> parseJsonLine(std::string_view line);

} // namespace record
