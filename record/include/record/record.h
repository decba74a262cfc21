// Records of module readings: one line for each sample, as CSV or as JSON lines, written as
// the samples come and read back whole.
//
//   record::Sample sample{.time = std::chrono::system_clock::now(), .link = "/dev/ttyUSB0",
//                         .slaveId = 3, .model = 470, .point = "ad1", .unit = "V",
//                         .raw = 2048, .value = 5.0};
//   auto opened = record::Writer::open("trend.csv", record::Format::Csv, record::Rotation::Hourly);
//   if (auto* error = std::get_if<record::Error>(&opened)) { show(error->message); return; }
//   record::Writer& writer = std::get<record::Writer>(opened);   // writes trend-2026-12-15T09.csv
//   if (std::optional<record::Error> failed = writer.write(sample)) show(failed->message);
//
//   auto read = record::readFile("trend-2026-12-15T09.csv");     // CSV or JSON lines, told apart
//   if (auto* file = std::get_if<record::RecordFile>(&read)) for (const auto& s : file->samples) ...
//
// A CSV record starts with the header line kCsvHeader; each line then holds the time in UTC
// (2026-12-15T09:00:00.123Z), the same instant in local time with its offset
// (2026-12-15T10:00:00.123+01:00), link, slave ID, model, point, raw reading, value, unit and
// status ("ok", or "gap" with the reason in the last column and no raw reading or value).
// Numbers are written with a decimal point whatever the locale, so a file is the same
// everywhere. A JSON-lines record holds one object a line with the same names.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace record {

using Clock = std::chrono::system_clock;

// One reading of one point of one module, or a gap: the module did not answer.
struct Sample {
    Clock::time_point time;  // written to the millisecond
    std::string link;        // "/dev/ttyUSB0", "192.168.0.10:502"
    int slaveId = 0;
    int model = 0;           // 470, 420...
    std::string point;       // "ad1", "di1", "do1", "da1", "ma1"
    std::string unit;        // "V", "mA", or empty for a digital point
    int64_t raw = 0;         // the register or bit as read
    double value = 0;        // in the unit
    std::optional<std::string> gap;  // why there is no reading; raw and value then mean nothing

    bool operator==(const Sample&) const = default;
};

enum class Format { Csv, JsonLines };

// A new file each hour or each day of local time, the period's start in its name.
enum class Rotation { None, Hourly, Daily };

struct Error {
    std::string message;
};

inline constexpr std::string_view kCsvHeader =
    "time_utc,time_local,link,slave_id,model,point,raw,value,unit,status,reason";

// Writes samples, one line each, with one write(2) a line so that a crash loses at most the
// line in progress. The first write error (a full disk, a file grown past the size limit, its
// folder removed) stops the writer: that write and every later one return the error, and the
// file keeps only whole lines. A process that can meet a file size limit ignores SIGXFSZ, so
// that it gets the error instead of being ended.
class Writer {
public:
    // Opens the file of the current period now (appending to it when it holds a record of
    // the same format already), so that a path that cannot be written is known at once.
    // `path` names the file; with rotation the period goes before its extension:
    // trend.csv -> trend-2026-12-15T09.csv (hourly) or trend-2026-12-15.csv (daily).
    static std::variant<Writer, Error> open(std::filesystem::path path, Format format, Rotation rotation,
                                            Clock::time_point now = Clock::now());
    // Writes to a descriptor the caller keeps open, such as standard output; never rotated.
    static Writer toDescriptor(int descriptor, Format format);

    Writer(Writer&& other) noexcept;
    Writer& operator=(Writer&& other) noexcept;
    ~Writer();

    // Writes the sample into the file of the period of its time, rotating when that is a new one.
    // A sample whose value is not a finite number is refused and the writer goes on.
    std::optional<Error> write(const Sample& sample);

    // The error that stopped the writer, if one did.
    const std::optional<Error>& stopped() const { return m_stopped; }
    // The file written now; empty for a descriptor.
    const std::filesystem::path& currentFile() const { return m_currentFile; }

private:
    Writer(std::filesystem::path path, Format format, Rotation rotation, int descriptor, bool owned);
    std::optional<Error> openPeriodFile(Clock::time_point time);
    std::optional<Error> writeLine(const std::string& line);
    void close();

    std::filesystem::path m_path;
    Format m_format;
    Rotation m_rotation;
    int m_descriptor = -1;
    bool m_owned = false;
    std::filesystem::path m_currentFile;
    std::string m_periodName;
    int64_t m_fileLength = 0;  // up to the end of the last line written whole
    std::optional<Error> m_stopped;
};

// The file a rotating writer uses for a sample taken at `time`.
std::filesystem::path periodFile(const std::filesystem::path& path, Rotation rotation, Clock::time_point time);

struct RecordFile {
    Format format = Format::Csv;
    std::vector<Sample> samples;
    // The last line lacked its line end and did not read as a sample: the recording was cut
    // while it wrote that line, which is left out.
    bool lastLineCut = false;
};

// A record as the writer writes it, CSV or JSON lines (told apart by its first line).
// Malformed input is refused with the number of the line and what is wrong in it.
std::variant<RecordFile, Error> readText(std::string_view text);
std::variant<RecordFile, Error> readFile(const std::filesystem::path& path);

} // namespace record
