// The digital banks of each model: what kind each bank is, in the module's bank order.
// The points of one kind are numbered on from 1 across the banks of that kind.
#pragma once

#include <corvex/corvex_types.h>

#include <cstdint>
#include <span>

enum bank_io_type {
    BANK_NONE = 0,
    BANK_INPUT8 = 1,
    BANK_OUTPUT8 = 2,
    BANK_RELAY4 = 3,
    BANK_INPUT4 = 4,
    BANK_OUTPUT4 = 5,
    BANK_INPUT2 = 6,
    BANK_OUTPUT2 = 7,
    BANK_RELAY2 = 8,
};

namespace corvex {

// Points in a bank of the kind; 0 for BANK_NONE.
int bankWidth(bank_io_type kind);

// The data type a bank of the kind is read with: DISCRETE_INPUTS for inputs, COILS for
// outputs and relays.
velkor_type_t bankDataType(bank_io_type kind);

// Fixed bank list of a model; empty for programmable-I/O models (their banks follow the
// port directions) and for models without digital banks.
std::span<const bank_io_type> fixedBankLayout(uint16_t modelCode);

// Ports of 8 points of a programmable-I/O model; 0 for every other model.
int programmablePortCount(uint16_t modelCode);

} // namespace corvex
