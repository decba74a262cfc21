// The standard Modbus requests, built and checked on top of a Link. Addresses are wire
// addresses (0-based). Bit buffers are packed 8 to a byte, lowest item in bit 0; register
// buffers hold two bytes a register, high byte first. Each call gives the item count, 0 for
// a broadcast to unit 0, or a negative corvex_error; arguments are checked before any I/O.
#pragma once

#include "link.h"

#include <corvex/numbered_read.h>

#include <cstdint>

namespace corvex {

enum ModbusFunction : uint8_t {
    kReadCoils = 1,
    kReadDiscreteInputs = 2,
    kReadHoldingRegisters = 3,
    kReadInputRegisters = 4,
    kWriteSingleCoil = 5,
    kWriteSingleRegister = 6,
    kWriteMultipleCoils = 15,
    kWriteMultipleRegisters = 16,
};

inline constexpr uint16_t kMaxWriteBits = 1968;
inline constexpr uint16_t kMaxWriteRegisters = 123;

// function: kReadCoils or kReadDiscreteInputs.
int readBits(Link& link, uint8_t unit, ModbusFunction function, uint16_t address, uint16_t count, uint8_t* bits);
// function: kReadHoldingRegisters or kReadInputRegisters.
int readRegisters(Link& link, uint8_t unit, ModbusFunction function, uint16_t address, uint16_t count,
                  uint8_t* registers);
int writeSingleCoil(Link& link, uint8_t unit, uint16_t address, bool on);
int writeSingleRegister(Link& link, uint8_t unit, uint16_t address, uint16_t value);
int writeMultipleCoils(Link& link, uint8_t unit, uint16_t address, uint16_t count, const uint8_t* bits);
int writeMultipleRegisters(Link& link, uint8_t unit, uint16_t address, uint16_t count, const uint8_t* registers);

} // namespace corvex
