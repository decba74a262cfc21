// What the recorder needs of a module: a reading of its chosen points, each in its unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recorder {

// One point as read: its raw reading and value, or why the module gave none.
struct PointReading {
    std::string point;
    std::string unit;
    int64_t raw = 0;
    double value = 0;
    std::optional<std::string> failure;
};

class ModuleSource {
public:
    virtual ~ModuleSource() = default;
    virtual int model() const = 0;
    // Every chosen point, in the order chosen.
    virtual std::vector<PointReading> read() = 0;
};

} // namespace recorder
