/*
 * Locates bank directions and presets inside a block of 16-bit registers held as bytes, high byte
 * first, and reads or changes them there. Bank numbers start at 0. The small position functions do
 * the arithmetic, and the functions that touch a single bank's direction go through them, so
 * reading and writing agree on the place.
 */
#include <tessaro/pio_registers.h>

using std::size_t;

namespace tessaro {

namespace {

// Banks 0 to 5 use the low byte of the direction register and later banks the high byte, so bank 7
// is bit 1 of the high byte.
constexpr int kBanksPerDirectionByte = 6;
constexpr uint8_t kBankBits = 0x3F;

int firstByteOf(int registerNumber) { return 2 * (registerNumber - kFirstBlockRegister); }

} // namespace

int directionByteOf(int bank)
{
    const int high = firstByteOf(kDirectionRegister);
    return bank < kBanksPerDirectionByte ? high + 1 : high;
}

uint8_t directionBitOf(int bank) { return static_cast<uint8_t>(1u << (bank % kBanksPerDirectionByte)); }

int presetRegisterOf(int bank) { return kFirstPresetRegister + bank / 2; }

// Two banks share a preset register, the even one in the low byte: bank 5 is the high byte of the
// third preset register.
int presetByteOf(int bank)
{
    const int high = firstByteOf(presetRegisterOf(bank));
    return bank % 2 == 0 ? high + 1 : high;
}

bool bankIsInput(const RegisterBlock& block, int bank)
{
    return (block[static_cast<size_t>(directionByteOf(bank))] & directionBitOf(bank)) != 0;
}

void setBankDirection(RegisterBlock& block, int bank, bool input)
{
    // Clearing masks with 0x3F less the bank's own bit, 0x3B for bank 2, so the top two bits of
    // the byte come out zero as well.
    uint8_t& byte = block[static_cast<size_t>(directionByteOf(bank))];
    if (input)
        byte = static_cast<uint8_t>(byte | directionBitOf(bank));
    else
        byte = static_cast<uint8_t>(byte & (kBankBits - directionBitOf(bank)));
}

void setAllDirections(RegisterBlock& block, uint16_t directions)
{
    const int high = firstByteOf(kDirectionRegister);
    block[static_cast<size_t>(high)] = static_cast<uint8_t>(directions >> 8);
    block[static_cast<size_t>(high) + 1] = static_cast<uint8_t>(directions & 0xFF);
}

std::array<uint8_t, 2> registerBytes(const RegisterBlock& block, int number)
{
    const auto high = static_cast<size_t>(firstByteOf(number));
    return {block[high], block[high + 1]};
}

PresetRows PresetsFromByte(uint8_t presets)
{
    // Row k takes bit k, lowest first, so 0x05 sets rows 0 and 2; PresetsToByte uses the same
    // order to get the byte back.
    PresetRows rows{};
    for (size_t k = 0; k < rows.size(); ++k)
        rows[k] = (presets >> k) & 1;
    return rows;
}

uint8_t PresetsToByte(const PresetRows& rows)
{
    unsigned byte = 0;
    for (size_t k = 0; k < rows.size(); ++k)
        byte |= static_cast<unsigned>(rows[k]) << k;
    return static_cast<uint8_t>(byte);
}

} // namespace tessaro
