/*
 * Carries out the link exchanges for A/D inputs: reading a module's range setup, writing it back
 * and reading a block of channels. The model's RangeAccess, looked up through analogModel, picks
 * the route: a configuration record through Ioctl, the QX range functions or, for WriteOnly, no
 * read at all. openAnalogInputs reads first and writes the same record back with its mode changed,
 * so the ranges just read go back with it. Nothing is kept between calls.
 */
#include <values/analog_exchanges.h>

#include <corvex/CorvexW32.h>
#include <corvex/qx.h>

namespace values {

namespace {

uint8_t slaveByte(const AnalogModule& module) { return static_cast<uint8_t>(module.slaveId); }

} // namespace

AnalogOpening readAnalogSetup(CCorvexW32& link, const AnalogModule& module)
{
    const AnalogModel& model = analogModel(module.model);
    AnalogOpening opening;
    ad_config_s& configuration = opening.configuration;
    switch (model.access) {
    case RangeAccess::WriteOnly:
        break;
    case RangeAccess::RangeFunctions:
        opening.status = linkStatusOf(QX_GetAnalogInputRanges(link.GetCorvexVersion3Handle(), configuration.range));
        if (opening.status != LinkStatus::Ok)
            configuration = {};
        break;
    case RangeAccess::Configuration: {
        opening.status = linkStatusOf(link.Ioctl(slaveByte(module), IOCTL_GET_AD_CONFIG, &configuration));
        if (opening.status != LinkStatus::Ok)
            configuration = {};
        // The D/A record is fetched only for its gain flag. A failure here reads as gain off and
        // leaves opening.status as the A/D read set it.
        da_config_s gain{};
        opening.gainOn = link.Ioctl(slaveByte(module), IOCTL_GET_DA_CONFIG, &gain) >= 0 && gain.gain != 0;
        break;
    }
    }
    return opening;
}

bool gainTicked(uint16_t model, const AnalogOpening& opening)
{
    // Only the 470 reports its gain; the 8227 shares the box but never ticks it.
    return opening.gainOn && model == 470;
}

AnalogOpening openAnalogInputs(CCorvexW32& link, const AnalogModule& module)
{
    AnalogOpening opening = readAnalogSetup(link, module);
    // Models on the other two routes return with what was read and get no write.
    if (analogModel(module.model).access != RangeAccess::Configuration)
        return opening;
    ad_config_s& configuration = opening.configuration;
    configuration.channel_mode = kSingleEnded;
    writeConfiguration(link, module, configuration);
    // Models without the device configuration list leave the reference to the next write.
    if (analogModel(module.model).showsReference) {
        configuration.reference = kGroundReferenced;
        writeConfiguration(link, module, configuration);
    } else {
        configuration.reference = kReferenceNotSet;
    }
    return opening;
}

int writeConfiguration(CCorvexW32& link, const AnalogModule& module, const ad_config_s& configuration)
{
    // This route sends the ranges alone; channel_mode and reference stay behind.
    if (analogModel(module.model).access == RangeAccess::RangeFunctions)
        return QX_SetAnalogInputRanges(link.GetCorvexVersion3Handle(), configuration.range);
    ad_config_s record = configuration;  // the library takes a writable record
    return link.Ioctl(slaveByte(module), IOCTL_SET_AD_CONFIG, &record);
}

ChannelReadings readChannels(CCorvexW32& link, const AnalogModule& module, int group, int count)
{
    ChannelReadings readings{.group = group, .count = count};
    if (count == 0)
        return readings;  // a model without channels: nothing to ask
    // Two bytes per channel for one group, so count must not exceed kChannelsPerGroup. Registers
    // count from 1: group 0 starts at 1, group 1 at kChannelsPerGroup + 1.
    std::array<uint8_t, 2 * kChannelsPerGroup> bytes{};
    const int result = link.Read(slaveByte(module), INPUT_REGISTERS,
                                 static_cast<uint16_t>(kChannelsPerGroup * group + 1), static_cast<uint16_t>(count),
                                 bytes.data());
    readings.status = linkStatusOf(result);
    if (readings.status != LinkStatus::Ok)
        return readings;
    // Registers arrive high byte first: 07 FF becomes 2047.
    for (int channel = 0; channel < count; ++channel)
        readings.raw[static_cast<size_t>(channel)] =
            static_cast<uint16_t>(bytes[static_cast<size_t>(2 * channel)] << 8 | bytes[static_cast<size_t>(2 * channel + 1)]);
    return readings;
}

} // namespace values
