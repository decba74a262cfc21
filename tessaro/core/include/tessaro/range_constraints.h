// The range of slave IDs and baud rates a module accepts: four holding registers from 300,
// each high byte first, and the checks a user's range passes before it is written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

inline constexpr uint16_t kFirstConstraintRegister = 300;
inline constexpr uint16_t kConstraintRegisterCount = 4;
inline constexpr uint8_t kDefaultSlaveId = 247;

using ConstraintBytes = std::array<uint8_t, 2 * kConstraintRegisterCount>;

struct RangeConstraints {
    int lowSlaveId = 0;
    int highSlaveId = 0;
    int lowBaudCode = 0;   // 1 "1200" ... 10 "115200"; 0 none
    int highBaudCode = 0;
};

// Whether the model keeps range constraints at all.
bool hasRangeConstraints(int model);

// "1200" ... "115200": the rates a range may name, in baud-code order.
std::vector<std::string> constraintBaudTexts();

RangeConstraints constraintsFromBytes(const ConstraintBytes& bytes);
ConstraintBytes constraintBytes(const RangeConstraints& constraints);

// A field's text as a number: its leading digits, 0 without any, -1 when too long for one.
long long fieldNumber(const std::string& text);

// The slave-ID range as the two fields hold it; text that is not a number counts as 0.
// Nothing when the range may be written, else the message that refuses it.
std::optional<std::string> slaveIdRangeError(const std::string& lowText, const std::string& highText);

} // namespace tessaro
