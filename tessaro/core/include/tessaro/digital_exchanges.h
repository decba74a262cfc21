// The Digital IO tab's exchanges with its module. They run on the link's thread, so they
// see only the copy of the tab's facts that a job carries, never the tab itself.
//
//   tessaro::ModuleBanks banks = tessaro::determineBanks(link, {410, 1});
//   tessaro::SlotReadings read = tessaro::readShownBanks(link, {410, 1}, banks, 0,
//                                                         tessaro::slotsOfPair(banks.kinds, 0, false), 2);
#pragma once

#include <tessaro/digital_banks.h>
#include <tessaro/link_status.h>
#include <tessaro/pio_image.h>

#include <corvex/corvex_types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CCorvexW32;

namespace tessaro {

struct DigitalModule {
    uint16_t model = 0;
    int slaveId = -1;  // sent as one byte
};

struct ModuleBanks {
    std::vector<bank_io_type> kinds;
    // Present for a programmable module, whose banks are its ports: the last image read.
    std::optional<PioImage> pioImage;
};

// The module's banks: fixed by its model, or its ports as the module reports their
// directions (a failed report leaves every port an output port).
ModuleBanks determineBanks(CCorvexW32& link, const DigitalModule& module);

struct BankReading {
    LinkStatus status = LinkStatus::Ok;
    unsigned char value = 0;  // bit k = point k; 0 unless the status is Ok
    bool operator==(const BankReading&) const = default;
};

// Reads one bank. A programmable module's whole image is read and kept in `banks`; a
// failed read keeps the last good image, since a point switch writes the whole image back.
BankReading readBank(CCorvexW32& link, const DigitalModule& module, ModuleBanks& banks, int bankIndex, int runIndex);

// What the two slots read: nothing for an empty slot or one past `slotCount`.
using SlotReadings = std::array<std::optional<BankReading>, kSlotCount>;

// Reads the first `slotCount` shown banks of pair `pair`. After a read that found the
// module silent or the link down, or once `cancelled` says so, the second bank is not read
// and is given the first one's status.
SlotReadings readShownBanks(CCorvexW32& link, const DigitalModule& module, ModuleBanks& banks, int pair,
                            const SlotBanks& shown, int slotCount, const std::function<bool()>& cancelled = {});

// Switches point `point` (1-based on the module) to `state` (1 on, 0 off); the library's result.
int writePoint(CCorvexW32& link, const DigitalModule& module, const ModuleBanks& banks, velkor_type_t type,
               unsigned short point, unsigned char state);

// 1 active-low, 0 active-high.
int sendPolarity(CCorvexW32& link, int activeLow);

} // namespace tessaro
