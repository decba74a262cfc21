/*
 * Appends samples to a file, or to a descriptor lent by the caller, one whole line at a time.
 * write checks the sample, moves to another file when its local period differs, and passes the
 * formatted line to writeLine. Opening a file keeps its earlier whole lines if they are of the
 * same format. m_fileLength marks the end of the last whole line, so that a failed write can be
 * taken back. The first failure to open or write is kept in m_stopped, and later writes return it
 * without touching the output.
 */
#include "lines.h"
#include "time_text.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace record {
namespace {

std::string reasonOf(int error)
{
    switch (error) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EFBIG:
        return "the file has reached the largest size allowed";
    default:
        // In English whatever the locale, as every other message of the record.
        return strerrordesc_np(error);
    }
}

// The file name is empty for a writer made by toDescriptor, hence "the output".
Error stoppedBy(const std::filesystem::path& file, const std::string& reason)
{
    return {"recording stopped: cannot write " + (file.empty() ? std::string("the output") : file.string()) + ": " +
            reason};
}

// The length of a file up to the end of its last whole line, and whether it starts as a record
// of the format does (`start`) or is empty: what an append may keep of an earlier recording.
std::optional<off_t> wholeLinesOf(int descriptor, std::string_view start, bool& sameFormat)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return std::nullopt;
    sameFormat = true;
    // An empty file fits either format.
    if (status.st_size == 0)
        return 0;
    std::string found(start.size(), '\0');
    const ssize_t got = pread(descriptor, found.data(), found.size(), 0);
    // A file shorter than `start` gives a short read and does not match.
    sameFormat = got == static_cast<ssize_t>(found.size()) && found == start;
    // Back from the end to the last line end; a recording cut mid-line leaves a piece after it.
    char byte = 0;
    // With "ab\ncd" the search goes from offset 4 back to the line feed at 2 and returns 3, the
    // length that keeps "ab\n". It reads no further back than the last line end.
    for (off_t at = status.st_size - 1; at >= 0; --at) {
        if (pread(descriptor, &byte, 1, at) != 1)
            return std::nullopt;
        if (byte == '\n')
            return at + 1;
    }
    return 0;
}

} // namespace

std::filesystem::path periodFile(const std::filesystem::path& path, Rotation rotation, Clock::time_point time)
{
    if (rotation == Rotation::None)
        return path;
    std::filesystem::path file = path;
    // trend.csv becomes trend-2026-12-15T09.csv by the hour and trend-2026-12-15.csv by the day.
    file.replace_filename(path.stem().string() + "-" + periodText(time, rotation) + path.extension().string());
    return file;
}

Writer::Writer(std::filesystem::path path, Format format, Rotation rotation, int descriptor, bool owned)
    : m_path(std::move(path)), m_format(format), m_rotation(rotation), m_descriptor(descriptor), m_owned(owned)
{
}

std::variant<Writer, Error> Writer::open(std::filesystem::path path, Format format, Rotation rotation,
                                         Clock::time_point now)
{
    // localtime_r need not look at TZ by itself, so the zone is loaded before the first local time
    // is made.
    tzset();
    Writer writer(std::move(path), format, rotation, -1, true);
    if (std::optional<Error> error = writer.openPeriodFile(now))
        return *error;
    return writer;
}

// The descriptor stays the caller's and is not closed here. If the header cannot be written, the
// error waits in m_stopped and the first write returns it.
Writer Writer::toDescriptor(int descriptor, Format format)
{
    Writer writer({}, format, Rotation::None, descriptor, false);
    if (format == Format::Csv)
        writer.writeLine(std::string(kCsvHeader) + "\r\n");
    return writer;
}

Writer::Writer(Writer&& other) noexcept
    : m_path(std::move(other.m_path)), m_format(other.m_format), m_rotation(other.m_rotation),
      m_descriptor(std::exchange(other.m_descriptor, -1)), m_owned(other.m_owned),
      m_currentFile(std::move(other.m_currentFile)), m_periodName(std::move(other.m_periodName)),
      m_fileLength(other.m_fileLength), m_stopped(std::move(other.m_stopped))
{
}

Writer& Writer::operator=(Writer&& other) noexcept
{
    // Assigning to itself would otherwise close the file and lose the descriptor.
    if (this != &other) {
        close();
        m_path = std::move(other.m_path);
        m_format = other.m_format;
        m_rotation = other.m_rotation;
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_owned = other.m_owned;
        m_currentFile = std::move(other.m_currentFile);
        m_periodName = std::move(other.m_periodName);
        m_fileLength = other.m_fileLength;
        m_stopped = std::move(other.m_stopped);
    }
    return *this;
}

Writer::~Writer()
{
    close();
}

void Writer::close()
{
    if (m_owned && m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

std::optional<Error> Writer::openPeriodFile(Clock::time_point time)
{
    close();
    // Both names are set before the file is opened, so that an error names the new file.
    m_currentFile = periodFile(m_path, m_rotation, time);
    m_periodName = m_rotation == Rotation::None ? std::string() : periodText(time, m_rotation);
    // Opened for reading too, as wholeLinesOf looks at what is there, and without O_TRUNC, which
    // would wipe an earlier recording.
    m_descriptor = ::open(m_currentFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_descriptor < 0)
        return m_stopped = stoppedBy(m_currentFile, reasonOf(errno));
    const std::string header = m_format == Format::Csv ? std::string(kCsvHeader) + "\r\n" : std::string();
    bool sameFormat = true;
    const std::optional<off_t> kept = wholeLinesOf(m_descriptor, header.empty() ? "{" : header, sameFormat);
    if (!kept)
        return m_stopped = stoppedBy(m_currentFile, reasonOf(errno));
    // This comes before ftruncate, so a file of another kind is left as it was.
    if (!sameFormat)
        return m_stopped = stoppedBy(m_currentFile, "it holds something other than a record in this format; "
                                                    "choose another name");
    // Drops a piece of a line left at the end, then moves there: the file is not opened with
    // O_APPEND, so writing would start at offset 0.
    if (ftruncate(m_descriptor, *kept) != 0 || lseek(m_descriptor, 0, SEEK_END) < 0)
        return m_stopped = stoppedBy(m_currentFile, reasonOf(errno));
    m_fileLength = *kept;
    // For CSV, 0 means the file was empty, since a matching header already ends in a line end.
    if (*kept == 0 && !header.empty())
        return writeLine(header);
    return std::nullopt;
}

std::optional<Error> Writer::writeLine(const std::string& line)
{
    if (m_stopped)
        return m_stopped;
    struct stat status {};
    // Writing on into a file whose folder was removed would lose every line without a word.
    if (m_owned && fstat(m_descriptor, &status) == 0 && status.st_nlink == 0)
        return m_stopped = stoppedBy(m_currentFile, "the file or its folder was removed");
    // ::write may take just part of the line, so the loop goes on from the first byte not yet
    // written.
    for (size_t written = 0; written < line.size();) {
        const ssize_t now = ::write(m_descriptor, line.data() + written, line.size() - written);
        if (now < 0 && errno == EINTR)
            continue;
        if (now <= 0) {
            // A write of 0 bytes sets no errno and is reported as a full disk.
            const int error = now < 0 ? errno : ENOSPC;
            // The file keeps whole lines only: the piece of this one goes again.
            if (m_owned && ftruncate(m_descriptor, m_fileLength) == 0)
                lseek(m_descriptor, m_fileLength, SEEK_SET);
            return m_stopped = stoppedBy(m_currentFile, reasonOf(error));
        }
        written += static_cast<size_t>(now);
    }
    // Moved on only once the whole line is out, which keeps it a valid place to cut back to.
    m_fileLength += static_cast<off_t>(line.size());
    return std::nullopt;
}

std::optional<Error> Writer::write(const Sample& sample)
{
    // Checked before the rotation, or the next period would open a new file after a failure.
    if (m_stopped)
        return m_stopped;
    // A gap carries no value to check. This error is not kept in m_stopped: one bad value costs
    // its own sample, and the next is still written.
    if (!sample.gap && !std::isfinite(sample.value))
        return Error{"the value of " + sample.point + " is not a number; the sample was not written"};
    // Any other period switches the file, an earlier one too; its file is then opened again and
    // appended to.
    if (m_rotation != Rotation::None && periodText(sample.time, m_rotation) != m_periodName)
        if (std::optional<Error> error = openPeriodFile(sample.time))
            return error;
    return writeLine(m_format == Format::Csv ? csvLine(sample) : jsonLine(sample));
}

} // namespace record
