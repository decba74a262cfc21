/*
 * Turns a whole record held in memory into samples. The first line settles the format for the
 * lines after it, and the first bad line ends the reading with its number. readFile loads the
 * file, hands it to readText and puts the path before any message.
 */
#include "lines.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace record {

std::variant<RecordFile, Error> readText(std::string_view text)
{
    RecordFile file;
    const std::string_view header = kCsvHeader;
    size_t lineNumber = 0;
    bool first = true;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const bool cut = end == std::string_view::npos;
        std::string_view line = text.substr(0, end);
        // Without a line end the rest goes at once: npos + 1 would wrap to 0, remove nothing and
        // loop for ever.
        text.remove_prefix(cut ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            first = false;
            if (line.starts_with("{")) {
                file.format = Format::JsonLines;
            } else if (line == header) {
                file.format = Format::Csv;
                // The header holds no sample, while a first JSON line goes on to be parsed.
                continue;
            } else {
                return Error{"line 1 is neither the CSV header \"" + std::string(header) +
                             "\" nor a JSON object: this is not a record"};
            }
        }
        auto sample = file.format == Format::Csv ? parseCsvLine(line) : parseJsonLine(line);
        if (auto* error = std::get_if<std::string>(&sample)) {
            // A line that ended in a line feed was written whole, so failing to parse is an error
            // there and a cut only here.
            if (cut) {
                file.lastLineCut = true;
                break;
            }
            return Error{"line " + std::to_string(lineNumber) + ": " + *error};
        }
        file.samples.push_back(std::move(std::get<Sample>(sample)));
    }
    if (first)
        return Error{"the file is empty: this is not a record"};
    return file;
}

std::variant<RecordFile, Error> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error{"cannot open " + path.string() + ": " + strerrordesc_np(errno)};
    std::ostringstream content;
    // An empty file sets the fail bit of `content`, not of `in`; readText then reports the empty
    // text.
    content << in.rdbuf();
    if (in.bad())
        return Error{"cannot read " + path.string()};
    auto read = readText(content.str());
    if (auto* error = std::get_if<Error>(&read))
        error->message = path.string() + ": " + error->message;
    return read;
}

} // namespace record
