/*
 * Describes how the ports of digital modules are arranged: which models are programmable, which of
 * their banks are inputs or outputs, and which banks a pair of display slots shows. The direction
 * data a module returns becomes a list of bank kinds, by one of two decoders depending on the
 * model's table row. slotsOfPair then picks two things for each slot from that list: the bank's
 * kind and the index by which it is addressed.
 */
#include <tessaro/digital_banks.h>

namespace tessaro {

namespace {

constexpr std::array<ProgrammableDigitalModel, 4> kProgrammableDigitalModels = {{
    {160, PortDirections::DirectionFunction, PointSwitch::WholeImageInputsZeroed, 0},
    {8126, PortDirections::DirectionFunction, PointSwitch::ImageReadModifyWrite, 0},
    {462, PortDirections::ConfigurationRecord, PointSwitch::WholeImageInputsZeroed, 1},
    {463, PortDirections::ConfigurationRecord, PointSwitch::WholeImageInputsZeroed, 1},
}};

// Each direction byte describes six ports, in bits 0 to 5.
constexpr int kPortsPerDirectionByte = 6;

} // namespace

std::optional<ProgrammableDigitalModel> programmableDigitalModel(uint16_t model)
{
    for (const ProgrammableDigitalModel& row : kProgrammableDigitalModels)
        if (row.model == model)
            return row;
    return std::nullopt;
}

int defaultPolarity(uint16_t model)
{
    const std::optional<ProgrammableDigitalModel> programmable = programmableDigitalModel(model);
    return programmable ? programmable->defaultPolarity : 0;
}

std::vector<bank_io_type> banksFromDirectionBytes(std::span<const uint8_t> directions)
{
    std::vector<bank_io_type> banks;
    for (uint8_t direction : directions)
        banks.push_back(direction != 0 ? BANK_INPUT8 : BANK_OUTPUT8);
    return banks;
}

std::vector<bank_io_type> banksFromPioConfig(const pio_config_s& record, int portCount)
{
    std::vector<bank_io_type> banks;
    for (int port = 0; port < portCount; ++port) {
        const uint8_t bits = port < kPortsPerDirectionByte ? record.directions_low : record.directions_high;
        // Port 7 (counted from 0) is bit 7 % 6 = 1 of directions_high; a set bit means input.
        const bool input = (bits >> (port % kPortsPerDirectionByte) & 1) != 0;
        banks.push_back(input ? BANK_INPUT8 : BANK_OUTPUT8);
    }
    return banks;
}

int runIndexOf(std::span<const bank_io_type> banks, int bank)
{
    // Counts how many banks of the same kind directly precede this one. For input, input, output,
    // output, the banks 0 to 3 give 0, 1, 0, 1, since a change of kind starts again at 0. The
    // second loop condition keeps the look ahead inside the list when bank lies beyond it.
    int run = 0;
    for (int i = 0; i < bank && i + 1 < static_cast<int>(banks.size()); ++i)
        run = banks[static_cast<size_t>(i) + 1] == banks[static_cast<size_t>(i)] ? run + 1 : 0;
    return run;
}

SlotBanks slotsOfPair(std::span<const bank_io_type> banks, int pair, bool portsByPosition)
{
    SlotBanks shown;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int bank = pair * kSlotCount + slot;
        // A slot without a bank behind it keeps its initial values, as when the list ends in the
        // middle of a pair.
        if (pair < 0 || bank >= static_cast<int>(banks.size()))
            continue;
        shown.kinds[static_cast<size_t>(slot)] = banks[static_cast<size_t>(bank)];
        // With portsByPosition the index is the bank's place in the whole module, not its place in
        // a run of equal kinds.
        shown.runIndexes[static_cast<size_t>(slot)] = portsByPosition ? bank : runIndexOf(banks, bank);
    }
    return shown;
}

std::vector<std::string> bankPairTexts(int bankCount)
{
    std::vector<std::string> texts;
    for (int first = 0; first < bankCount; first += kSlotCount)
        texts.push_back(std::to_string(first + 1) + " - " + std::to_string(first + 2));
    return texts;
}

} // namespace tessaro
