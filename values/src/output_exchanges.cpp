/*
 * Wraps single requests to a module and converts between numbers and the byte pairs sent over the
 * link, high byte first. The functions keep no state; most turn the result into a LinkStatus, but
 * writeCurrentOutputs passes on the raw result of its call.
 */
#include <values/output_exchanges.h>

#include <corvex/CorvexW32.h>
#include <corvex/qx.h>

namespace values {

DaConfiguration readDaConfiguration(CCorvexW32& link, int slaveId)
{
    DaConfiguration configuration;
    configuration.status = linkStatusOf(link.Ioctl(static_cast<uint8_t>(slaveId), IOCTL_GET_DA_CONFIG,
                                                   &configuration.record));
    // A failed request may leave the record partly filled, so it is cleared and callers see zeros.
    if (configuration.status != LinkStatus::Ok)
        configuration.record = {};
    return configuration;
}

LinkStatus writeDaCode(CCorvexW32& link, int slaveId, int channel, int code)
{
    // Code 1000 is sent as 3 and 232, since 3 * 256 + 232 = 1000.
    uint8_t bytes[2] = {static_cast<uint8_t>(code / 256), static_cast<uint8_t>(code % 256)};
    return linkStatusOf(link.Write(static_cast<uint8_t>(slaveId), HOLDING_REGISTERS, static_cast<uint16_t>(channel),
                                   1, bytes));
}

AdReading readAdChannel(CCorvexW32& link, int slaveId, int channel)
{
    uint8_t bytes[2] = {};
    AdReading reading;
    reading.status = linkStatusOf(link.Read(static_cast<uint8_t>(slaveId), INPUT_REGISTERS,
                                            static_cast<uint16_t>(channel), 1, bytes));
    // On failure raw keeps its initial value, so check the status before using it.
    if (reading.status == LinkStatus::Ok)
        reading.raw = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    return reading;
}

int writeCurrentOutputs(CCorvexW32& link, int channelCount, const std::array<uint16_t, kCurrentSlots>& codes)
{
    std::array<uint8_t, 2 * kCurrentSlots> bytes{};
    // Fills every slot whatever channelCount says; that count is passed on separately in the call
    // below.
    for (size_t channel = 0; channel < codes.size(); ++channel) {
        bytes[2 * channel] = static_cast<uint8_t>(codes[channel] >> 8);
        bytes[2 * channel + 1] = static_cast<uint8_t>(codes[channel] & 0xFF);
    }
    return QX_WriteAnalogOutputs(link.GetCorvexVersion3Handle(), 0, channelCount, 0, 0, bytes.data());
}

} // namespace values
