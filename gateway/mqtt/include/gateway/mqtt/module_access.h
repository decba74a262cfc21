// How the publisher reads and sets one module: the points it was configured with, in
// engineering units by the suite's value rules. The daemon's implementation goes through a
// corvex link; tests may give their own.
#pragma once

#include <gateway/mqtt/config.h>
#include <gateway/mqtt/outcome.h>
#include <gateway/mqtt/payloads.h>

#include <cstdint>
#include <span>
#include <vector>

namespace gateway::mqtt {

struct ModelAnswer {
    Quality quality = Quality::NoAnswer;
    uint16_t model = 0;  // while Good
};

class ModuleAccess {
public:
    virtual ~ModuleAccess() = default;

    virtual ModelAnswer readModel() = 0;
    // One reading for each point, in the order given.
    virtual std::vector<PointReading> read(std::span<const PointConfig> points) = 0;
    // Sets an output to `value` in its units: what was set, said to a person, or why not (a value
    // out of the output's range is refused, never clamped).
    virtual Outcome<std::string> write(const PointConfig& point, double value) = 0;
};

} // namespace gateway::mqtt
