// What a technician watching a terminal sees: the samples written and each point's last value,
// on one line of the error stream that redraws itself. Nothing when it is not a terminal.
#pragma once

#include <record/record.h>

#include <cstdint>
#include <string>
#include <vector>

namespace recorder {

// "1200 samples | 3 ad1 4.75 V | 3 di1 1 | 1 ad2 gap (no answer)", cut to `width` characters.
std::string progressLine(const std::vector<record::Sample>& latest, uint64_t samples, size_t width);

class ProgressPrinter {
public:
    ProgressPrinter();
    void show(const std::vector<record::Sample>& latest, uint64_t samples);
    // Before anything else is printed, so that it does not run into the progress line.
    void clear();

private:
    bool m_terminal;
    bool m_shown = false;
};

} // namespace recorder
