/*
 * Answers from two fixed tables what banks of points a model has and how wide and of what data
 * type each bank is. A model with a fixed layout is found by fixedBankLayout, one with
 * programmable ports by programmablePortCount; no model stands in both tables, and each function
 * gives an empty result for a model it does not know, so a caller can try one and then the other.
 */
#include <corvex/bank_layouts.h>

#include <algorithm>
#include <array>

namespace corvex {
namespace {

struct LayoutRow {
    std::array<uint16_t, 4> models;  // unused places are 0
    std::array<bank_io_type, 4> banks;
    // How many places of banks count, BANK_NONE among them: model 130 has 2, the second of them
    // empty. Places beyond this count are only filler.
    size_t bankCount;
};

// One row per layout; every model that shares a layout is listed on its row.
const std::array<LayoutRow, 21> kLayouts = {{
    {{110, 8111}, {BANK_INPUT4, BANK_OUTPUT4}, 2},
    {{120, 8112}, {BANK_INPUT4, BANK_RELAY4}, 2},
    {{130, 8113}, {BANK_INPUT4, BANK_NONE}, 2},
    {{140, 8114}, {BANK_OUTPUT4, BANK_NONE}, 2},
    {{150, 8115}, {BANK_RELAY4, BANK_NONE}, 2},
    {{8123}, {BANK_INPUT8, BANK_NONE}, 2},
    {{170}, {BANK_INPUT2, BANK_OUTPUT2}, 2},
    {{370}, {BANK_RELAY2, BANK_INPUT4}, 2},
    {{410, 530, 8221}, {BANK_INPUT8, BANK_INPUT8, BANK_OUTPUT8, BANK_OUTPUT8}, 4},
    {{420, 8222}, {BANK_INPUT8, BANK_INPUT8, BANK_RELAY4, BANK_RELAY4}, 4},
    {{421}, {BANK_INPUT8, BANK_RELAY4, BANK_RELAY4, BANK_RELAY4}, 4},
    {{430, 580, 8223}, {BANK_INPUT8, BANK_INPUT8, BANK_INPUT8, BANK_INPUT8}, 4},
    {{440, 540, 8224}, {BANK_OUTPUT8, BANK_OUTPUT8, BANK_OUTPUT8, BANK_OUTPUT8}, 4},
    {{450, 8225}, {BANK_RELAY4, BANK_RELAY4, BANK_RELAY4, BANK_RELAY4}, 4},
    {{470, 8227}, {BANK_INPUT8, BANK_OUTPUT8}, 2},
    {{520, 8232}, {BANK_INPUT8, BANK_RELAY4, BANK_RELAY4, BANK_NONE}, 4},
    {{570, 9137}, {BANK_INPUT4, BANK_INPUT4, BANK_RELAY4, BANK_RELAY4}, 4},
    {{8510, 8511, 9182, 9188}, {BANK_INPUT8, BANK_INPUT8}, 2},
    {{8512}, {BANK_INPUT8, BANK_INPUT8, BANK_RELAY4, BANK_NONE}, 4},
    {{8520, 9183}, {BANK_OUTPUT8, BANK_OUTPUT8}, 2},
    {{8521, 9184}, {BANK_OUTPUT4, BANK_OUTPUT4}, 2},
}};

struct ProgrammableRow {
    uint16_t model;
    int ports;
};

const std::array<ProgrammableRow, 6> kProgrammable = {{
    {160, 4}, {8126, 4}, {460, 6}, {461, 6}, {462, 12}, {463, 12},
}};

} // namespace

// The number of points in a bank, 0 for BANK_NONE. Summed over the layout of model 420 it gives 8
// + 8 + 4 + 4 = 24.
int bankWidth(bank_io_type kind)
{
    switch (kind) {
    case BANK_INPUT8:
    case BANK_OUTPUT8:
        return 8;
    case BANK_RELAY4:
    case BANK_INPUT4:
    case BANK_OUTPUT4:
        return 4;
    case BANK_INPUT2:
    case BANK_OUTPUT2:
    case BANK_RELAY2:
        return 2;
    case BANK_NONE:
        break;
    }
    return 0;
}

velkor_type_t bankDataType(bank_io_type kind)
{
    switch (kind) {
    case BANK_INPUT8:
    case BANK_INPUT4:
    case BANK_INPUT2:
        return DISCRETE_INPUTS;
    // Outputs and relays are coils, but BANK_NONE lands here too, so a caller has to tell an empty
    // bank by its width of 0.
    default:
        return COILS;
    }
}

std::span<const bank_io_type> fixedBankLayout(uint16_t modelCode)
{
    // Model 0 is ruled out because unused places hold 0: without the test it would match the first
    // row, whose last two places are unused.
    for (const LayoutRow& row : kLayouts)
        if (modelCode != 0 && std::ranges::find(row.models, modelCode) != row.models.end())
            return {row.banks.data(), row.bankCount};
    return {};
}

// Gives 12 for model 462, and 0 for a model without programmable ports.
int programmablePortCount(uint16_t modelCode)
{
    for (const ProgrammableRow& row : kProgrammable)
        if (row.model == modelCode)
            return row.ports;
    return 0;
}

} // namespace corvex
