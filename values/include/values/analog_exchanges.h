// The A/D Inputs tab's exchanges with its module. They run on the link's thread, so they see
// only the copy of the tab's facts that a job carries, never the tab itself.
//
//   values::AnalogModule module{470, 1};
//   values::AnalogOpening opened = values::openAnalogInputs(link, module);
//   values::ChannelReadings read = values::readChannels(link, module, 0, 8);
#pragma once

#include <values/analog_inputs.h>
#include <values/link_status.h>

#include <corvex/corvex_types.h>

#include <array>
#include <cstdint>

class CCorvexW32;

namespace values {

struct AnalogModule {
    uint16_t model = 0;
    int slaveId = -1;  // sent as one byte
};

struct AnalogOpening {
    ad_config_s configuration{};  // as the page keeps it after opening
    bool gainOn = false;          // the D/A configuration's first field
    LinkStatus status = LinkStatus::Ok;  // of reading the range codes
};

// What the model keeps of its configuration, as the module holds it, changing nothing.
// A failed read leaves the configuration all zero.
AnalogOpening readAnalogSetup(CCorvexW32& link, const AnalogModule& module);

// Whether the page ticks "10x Hardware Gain Enabled" for what it read at opening.
bool gainTicked(uint16_t model, const AnalogOpening& opening);

// Reads the configuration (readAnalogSetup), then puts the module in the first
// channel mode (and, where the model has one, ground referenced) as the page starts in.
// A failed read leaves the configuration all zero.
AnalogOpening openAnalogInputs(CCorvexW32& link, const AnalogModule& module);

// Sends the configuration: the range codes alone for the models that take them apart.
// The library's result.
int writeConfiguration(CCorvexW32& link, const AnalogModule& module, const ad_config_s& configuration);

struct ChannelReadings {
    LinkStatus status = LinkStatus::Ok;
    int group = 0;
    int count = 0;
    std::array<uint16_t, kChannelsPerGroup> raw{};  // all zero unless the status is Ok
};

// The `count` channels of `group` (8 channels each), one input register each.
ChannelReadings readChannels(CCorvexW32& link, const AnalogModule& module, int group, int count);

} // namespace values
