// The management block every module serves beside its data (docs/protocol.md):
// 1-based register numbers, as the protocol document lists them.
#pragma once

#include <cstdint>

namespace corvex::management {

// Input registers.
inline constexpr uint16_t kModuleInfo = 1001;     // model, interface, baud, parity, firmware
inline constexpr uint16_t kModuleInfoCount = 5;
inline constexpr uint16_t kPioConfig = 1011;      // pio_config_s, 20 bytes
inline constexpr uint16_t kPioConfigCount = 10;
inline constexpr uint16_t kDaConfig = 1021;       // gain, range of channel 1, of channel 2
inline constexpr uint16_t kDaConfigCount = 3;

// Holding registers.
inline constexpr uint16_t kSlaveId = 1101;
inline constexpr uint16_t kCommParams = 1102;     // baud code, parity code
inline constexpr uint16_t kCommParamsCount = 2;
inline constexpr uint16_t kSlaveIdReset = 1104;
inline constexpr uint16_t kSlaveIdResetKey = 0xA55A;
inline constexpr uint16_t kPolarity = 1105;
inline constexpr uint16_t kAdConfig = 1111;       // ad_config_s, 18 bytes
inline constexpr uint16_t kAdConfigCount = 9;
inline constexpr uint16_t kAdRanges = 1112;       // bytes 2-17 of ad_config_s
inline constexpr uint16_t kAdRangesCount = 8;

// Registers of programmable-I/O modules.
inline constexpr uint16_t kPioDirection = 3;

// Wire address of a 1-based register or point number.
constexpr uint16_t address(uint16_t number) { return static_cast<uint16_t>(number - 1); }

} // namespace corvex::management
