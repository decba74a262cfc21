// The recording itself: every period each module's points are read, one after the other, and
// written as samples, until it is told to stop, its time is up or the output fails.
#pragma once

#include "module_source.h"

#include <record/record.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace recorder {

struct RecordedModule {
    std::string link;  // as the record names it: /dev/ttyUSB0, 10.0.0.5:502
    int slaveId = 0;
    ModuleSource* source = nullptr;
};

struct RecordingPlan {
    std::vector<RecordedModule> modules;
    std::chrono::milliseconds period{1000};
    std::optional<std::chrono::milliseconds> duration;
    // Asked between readings and while waiting for the next period.
    std::function<bool()> stopRequested = [] { return false; };
    // Told the samples of each period once they are written, and how many were written in all.
    std::function<void(const std::vector<record::Sample>&, uint64_t)> periodWritten =
        [](const std::vector<record::Sample>&, uint64_t) {};
    // Told of a sample the writer refused while it goes on (a value that is no number).
    std::function<void(const record::Error&)> sampleRefused = [](const record::Error&) {};
};

struct RecordingEnd {
    uint64_t samples = 0;
    std::optional<record::Error> failure;  // what stopped the output, if something did
};

RecordingEnd runRecording(const RecordingPlan& plan, record::Writer& writer);

// The samples of one reading of a module, a gap for each point it gave no reading of.
std::vector<record::Sample> samplesOf(const RecordedModule& module, const std::vector<PointReading>& readings,
                                      record::Clock::time_point time);

} // namespace recorder
