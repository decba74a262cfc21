// The holding registers through which a programmable-I/O module takes its port directions
// and presets, as the Programmable IO tab keeps them: registers 1-9 read as one block of
// bytes, each register high byte first.
//
//   tessaro::RegisterBlock block{};      // filled by Read(slave, HOLDING_REGISTERS, 1, 9, ...)
//   bool input = tessaro::bankIsInput(block, 7);            // bank 8
//   uint8_t presets = block[tessaro::presetByteOf(7)];      // high byte of register 7
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaro {

// The USB programmable module: its directions go through QX_GetPIODirection and
// QX_SetPIODirection, and it keeps no presets.
inline constexpr uint16_t kUsbProgrammableModel = 8126;

inline constexpr int kFirstBlockRegister = 1;
inline constexpr int kBlockRegisterCount = 9;
inline constexpr int kDirectionRegister = 3;
inline constexpr int kFirstPresetRegister = 4;

// Registers 1-9 and one spare byte.
using RegisterBlock = std::array<uint8_t, 2 * kBlockRegisterCount + 1>;

// Register 3 with every bank an output, or every bank an input.
inline constexpr uint16_t kAllBanksOutput = 0x0000;
inline constexpr uint16_t kAllBanksInput = 0x3F3F;

// Positions in the block, by 0-based bank index: banks 1-6 in the low byte of register 3,
// banks 7-12 in its high byte; the preset of bank b in register 4 + (b - 1) / 2, odd banks in
// the low byte.
int directionByteOf(int bank);
uint8_t directionBitOf(int bank);
int presetRegisterOf(int bank);
int presetByteOf(int bank);

bool bankIsInput(const RegisterBlock& block, int bank);
// Output keeps only the six bank bits of the byte beside clearing the bank's own.
void setBankDirection(RegisterBlock& block, int bank, bool input);
void setAllDirections(RegisterBlock& block, uint16_t directions);

// Register `number` (1-9) as it travels: two bytes, high byte first.
std::array<uint8_t, 2> registerBytes(const RegisterBlock& block, int number);

// The preset rows "Bit 0" ... "Bit 7": -1 no choice, 0 "OFF", 1 "ON".
using PresetRows = std::array<int, 8>;

// Row k = bit k of the byte.
PresetRows PresetsFromByte(uint8_t presets);
// Bit k = row k. A row without a choice sets its bit and every bit above it, so rows all
// cleared (a bank set to input) give 0xFF.
uint8_t PresetsToByte(const PresetRows& rows);

} // namespace tessaro
