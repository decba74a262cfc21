// The exchanges of the D/A Outputs tab, the 4-20 mA page and the A/D-D/A self-test. They
// run on the link's thread, with the slave ID the job carries.
//
//   values::DaConfiguration read = values::readDaConfiguration(link, 5);
//   values::writeDaCode(link, 5, 1, 2047);                 // register 1 <- 07 FF
//   values::writeCurrentOutputs(link, 4, codes);           // the bytes written, or below 0
#pragma once

#include <values/analog_outputs.h>
#include <values/link_status.h>

#include <corvex/corvex_types.h>

#include <array>
#include <cstdint>

class CCorvexW32;

namespace values {

struct DaConfiguration {
    LinkStatus status = LinkStatus::Ok;
    da_config_s record{};  // all zero unless the status is Ok
};

DaConfiguration readDaConfiguration(CCorvexW32& link, int slaveId);

// One output code of D/A channel 1 or 2 (holding register 1 or 2), high byte first.
LinkStatus writeDaCode(CCorvexW32& link, int slaveId, int channel, int code);

struct AdReading {
    LinkStatus status = LinkStatus::Ok;
    uint16_t raw = 0;  // 0 unless the status is Ok
};

// The raw reading of A/D channel `channel` (input register `channel`).
AdReading readAdChannel(CCorvexW32& link, int slaveId, int channel);

// The first `channelCount` codes in one write, through the slave the link addressed last.
// The library's result: the bytes written, or below 0.
int writeCurrentOutputs(CCorvexW32& link, int channelCount, const std::array<uint16_t, kCurrentSlots>& codes);

} // namespace values
