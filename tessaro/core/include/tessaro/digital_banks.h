// How the Digital IO tab lays a module's banks out: the bank list of a model (fixed, or
// following the port directions of a programmable-I/O module), the pairs of banks that the
// tab's two slots show, and which of the module's points each bank holds.
//
//   std::vector<bank_io_type> banks(corvex::fixedBankLayout(421).begin(), ...);
//   tessaro::SlotBanks shown = tessaro::slotsOfPair(banks, 1, false);
//   // shown.kinds {BANK_RELAY4, BANK_RELAY4}, shown.runIndexes {1, 2}: coils 5-8 and 9-12
#pragma once

#include <corvex/bank_layouts.h>
#include <corvex/corvex_types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaro {

inline constexpr int kSlotCount = 2;

// How a programmable-I/O model on the Digital IO tab reports its port directions and
// takes a switched point.
enum class PortDirections {
    DirectionFunction,    // QX_GetPIODirection: one byte per port, non-zero = input
    ConfigurationRecord,  // IOCTL_GET_PIO_CONFIG: pio_config_s direction bits, set = input
};
enum class PointSwitch {
    ImageReadModifyWrite,    // QX_ReadPIO, change the one bit, QX_WritePIO
    WholeImageInputsZeroed,  // Write PROGRAMMABLE_IO 0-95 from the last image read
};

struct ProgrammableDigitalModel {
    uint16_t model;
    PortDirections directions;
    PointSwitch pointSwitch;
    int defaultPolarity;  // 0 active-high, 1 active-low: how the module's points are wired
};

// The models whose Digital IO banks are their ports; nothing for every other model.
std::optional<ProgrammableDigitalModel> programmableDigitalModel(uint16_t model);

// The polarity the tab selects and sends when it fills its lists: the programmable model's
// own, active-high (0) for every other model.
int defaultPolarity(uint16_t model);

// One 8-point bank per port, an input bank where the port is an input.
std::vector<bank_io_type> banksFromDirectionBytes(std::span<const uint8_t> directions);
std::vector<bank_io_type> banksFromPioConfig(const pio_config_s& record, int portCount);

// A bank's position in the run of equal consecutive kinds it belongs to (0 for the first
// bank of a run): its points start at run index x width + 1.
int runIndexOf(std::span<const bank_io_type> banks, int bank);
inline int firstPointOf(int runIndex, int width) { return runIndex * width + 1; }

// What the two slots show for the pair `pair` (banks 2 x pair and 2 x pair + 1). The ports of
// a programmable module are numbered by their position, so there the run index is the bank
// index. A bank past the end of the list shows as BANK_NONE.
struct SlotBanks {
    std::array<bank_io_type, kSlotCount> kinds{BANK_NONE, BANK_NONE};
    std::array<int, kSlotCount> runIndexes{0, 0};
};
SlotBanks slotsOfPair(std::span<const bank_io_type> banks, int pair, bool portsByPosition);

// The entries of the "Bank Selection" list: "1 - 2", "3 - 4", ...
std::vector<std::string> bankPairTexts(int bankCount);

} // namespace tessaro
