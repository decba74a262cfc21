// Reading by the numbers the programs show, counting from 1, up to the last one Modbus has.
// CCorvexW32::Read takes its start as 16 bits and so cannot begin a read at number 65536;
// readNumbered can, and is otherwise the same call.
#pragma once

#include <corvex/CorvexW32.h>

#include <cstdint>

namespace corvex {

inline constexpr uint32_t kLastItemNumber = 65536;
inline constexpr uint16_t kMaxReadBits = 2000;
inline constexpr uint16_t kMaxReadRegisters = 125;

// The most items one read of a data type may ask for; 0 for the types that are not read
// by number (PROGRAMMABLE_IO counts its own 96 points).
constexpr uint16_t maxReadCount(velkor_type_t type)
{
    switch (type) {
    case COILS:
    case DISCRETE_INPUTS: return kMaxReadBits;
    case HOLDING_REGISTERS:
    case INPUT_REGISTERS: return kMaxReadRegisters;
    default: return 0;
    }
}

// As CCorvexW32::Read, with a start of up to 65536 (for PROGRAMMABLE_IO, the point offset).
int readNumbered(CCorvexW32& link, uint8_t slave, velkor_type_t type, uint32_t start, uint16_t count, void* buffer);

} // namespace corvex
