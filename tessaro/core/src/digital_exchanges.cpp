/*
 * Carries out the exchanges with a digital module: finding its bank layout, reading the banks on
 * display, switching a point and setting the polarity. determineBanks comes first, since its
 * ModuleBanks steers the rest: when pioImage is set, readBank and writePoint work on the image of
 * all 96 points, otherwise on single banks and points. readBank stores each image it reads there,
 * and writePoint builds on the stored one for models that are written as a whole image.
 */
#include <tessaro/digital_exchanges.h>

#include <corvex/CorvexW32.h>
#include <corvex/qx.h>

#include <algorithm>

namespace tessaro {

namespace {

uint8_t slaveByte(const DigitalModule& module) { return static_cast<uint8_t>(module.slaveId); }

// After a timeout or a lost link, another read would most likely only wait again; any other
// failure, such as a refusal, says nothing about the next bank.
bool worthASecondRead(LinkStatus first)
{
    return first != LinkStatus::TimedOut && first != LinkStatus::LinkDown;
}

} // namespace

ModuleBanks determineBanks(CCorvexW32& link, const DigitalModule& module)
{
    ModuleBanks banks;
    // The fixed layout is the answer for models without programmable ports; for the others it is
    // replaced below.
    const std::span<const bank_io_type> fixed = corvex::fixedBankLayout(module.model);
    banks.kinds.assign(fixed.begin(), fixed.end());

    const std::optional<ProgrammableDigitalModel> programmable = programmableDigitalModel(module.model);
    if (!programmable)
        return banks;
    if (programmable->directions == PortDirections::DirectionFunction) {
        // The direction function always fills four bytes, one per port of these models.
        std::array<uint8_t, 4> directions{};
        QX_GetPIODirection(link.GetCorvexVersion3Handle(), directions.data());
        banks.kinds = banksFromDirectionBytes(directions);
    } else {
        pio_config_s record{};
        link.Ioctl(slaveByte(module), IOCTL_GET_PIO_CONFIG, &record);
        banks.kinds = banksFromPioConfig(record, corvex::programmablePortCount(module.model));
    }
    // An engaged image, all zero until the first successful read, is what marks the module as
    // programmable for readBank and writePoint.
    banks.pioImage.emplace();
    return banks;
}

BankReading readBank(CCorvexW32& link, const DigitalModule& module, ModuleBanks& banks, int bankIndex, int runIndex)
{
    if (banks.pioImage) {
        // Reading into a local image means that a failed read leaves the last good one in banks,
        // where writePoint may need it.
        PioImage image{};
        const LinkStatus status = linkStatusOf(QX_ReadPIO(link.GetCorvexVersion3Handle(), image.data()));
        if (status != LinkStatus::Ok)
            return {status, 0};
        banks.pioImage = image;
        // Here the byte is picked by bankIndex, and runIndex plays no part; at() throws for an
        // index beyond the 12 bytes.
        return {status, image.at(static_cast<size_t>(bankIndex))};
    }
    const bank_io_type kind = banks.kinds.at(static_cast<size_t>(bankIndex));
    const int width = corvex::bankWidth(kind);
    unsigned char value = 0;
    // Fixed banks are addressed by kind and position within that kind, so the first point comes
    // from runIndex, not from bankIndex.
    const LinkStatus status = linkStatusOf(link.Read(slaveByte(module), corvex::bankDataType(kind),
                                                     static_cast<uint16_t>(firstPointOf(runIndex, width)),
                                                     static_cast<uint16_t>(width), &value));
    // A failed read reports 0, whatever may have reached the buffer.
    return {status, status == LinkStatus::Ok ? value : static_cast<unsigned char>(0)};
}

SlotReadings readShownBanks(CCorvexW32& link, const DigitalModule& module, ModuleBanks& banks, int pair,
                            const SlotBanks& shown, int slotCount, const std::function<bool()>& cancelled)
{
    SlotReadings readings;
    // Holds the status that ended the exchanges; the slots that follow are given it without asking
    // the module, so a dead link costs one wait, not one per slot.
    std::optional<LinkStatus> silent;
    for (int slot = 0; slot < std::min(slotCount, kSlotCount); ++slot) {
        if (shown.kinds[static_cast<size_t>(slot)] == BANK_NONE)
            continue;
        if (silent) {
            readings[static_cast<size_t>(slot)] = BankReading{*silent, 0};
            continue;
        }
        // Asked before each exchange, so cancelling never interrupts one; slots not yet reached
        // stay as SlotReadings starts them.
        if (cancelled && cancelled())
            break;
        // pair * kSlotCount + slot must match the numbering in slotsOfPair, which chose the kinds
        // and run indexes in shown.
        const BankReading reading = readBank(link, module, banks, pair * kSlotCount + slot,
                                             shown.runIndexes[static_cast<size_t>(slot)]);
        readings[static_cast<size_t>(slot)] = reading;
        if (!worthASecondRead(reading.status))
            silent = reading.status;
    }
    return readings;
}

int writePoint(CCorvexW32& link, const DigitalModule& module, const ModuleBanks& banks, velkor_type_t type,
               unsigned short point, unsigned char state)
{
    if (!banks.pioImage)
        return link.Write(slaveByte(module), type, point, 1, &state);

    const auto programmable = programmableDigitalModel(module.model);
    // These models have their image read afresh just before the write, so the stored one is not
    // used.
    if (programmable && programmable->pointSwitch == PointSwitch::ImageReadModifyWrite) {
        QX_HANDLE handle = link.GetCorvexVersion3Handle();
        PioImage image{};
        QX_ReadPIO(handle, image.data());
        // Only the lowest bit of state decides, so 1 switches on and 2 switches off.
        setImagePoint(image, point, (state & 1) != 0);
        return QX_WritePIO(handle, image.data());
    }
    // The last image read is at most one poll old; writing every point at once keeps the
    // other outputs as they were, and input ports ignore what is written to them.
    const PioImage image = imageSwitchingPoint(*banks.pioImage, banks.kinds, point, state);
    // The write starts at address 0 and covers all 96 points, whichever one is switched. The
    // stored image is not changed by it; that happens at the next successful readBank.
    return link.Write(slaveByte(module), PROGRAMMABLE_IO, 0, kPioImagePoints, image.data());
}

int sendPolarity(CCorvexW32& link, int activeLow)
{
    return QX_SetPolarity(link.GetCorvexVersion3Handle(), activeLow);
}

} // namespace tessaro
