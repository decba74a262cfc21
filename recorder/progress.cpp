/*
 * Formats the latest samples as one status line and redraws it in place on standard error. show()
 * returns to the line's start, writes over it and erases what a longer line left behind; clear()
 * wipes it if show() has drawn since the last clear().
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <iostream>

namespace recorder {

std::string progressLine(const std::vector<record::Sample>& latest, uint64_t samples, size_t width)
{
    std::string line = std::to_string(samples) + " samples";
    for (const record::Sample& sample : latest) {
        line += " | " + std::to_string(sample.slaveId) + " " + sample.point + " ";
        if (sample.gap) {
            line += "gap (" + *sample.gap + ")";
            continue;
        }
        // Without a precision to_chars gives the shortest text that reads back as the same double,
        // 4.75 as "4.75", at most 24 characters.
        char digits[32];
        auto [end, error] = std::to_chars(digits, digits + sizeof digits, sample.value);
        line.append(digits, end);
        if (!sample.unit.empty())
            line += " " + sample.unit;
    }
    if (line.size() > width)
        line.resize(width);
    return line;
}

ProgressPrinter::ProgressPrinter() : m_terminal(isatty(STDERR_FILENO) == 1) {}

void ProgressPrinter::show(const std::vector<record::Sample>& latest, uint64_t samples)
{
    if (!m_terminal || latest.empty())
        return;
    winsize size{};
    // One column stays free, 79 of 80, because "\r" could not return to the start of a line that
    // had wrapped.
    const size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
    std::cerr << "\r" << progressLine(latest, samples, width) << "\x1b[K" << std::flush;
    m_shown = true;
}

void ProgressPrinter::clear()
{
    if (m_shown)
        std::cerr << "\r\x1b[K" << std::flush;
    m_shown = false;
}

} // namespace recorder
