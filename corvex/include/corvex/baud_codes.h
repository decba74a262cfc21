// Baud codes: how modules report and take the rate of their serial line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace corvex {

// Rates of baud codes 1-13, in code order.
inline constexpr std::array<uint32_t, 13> kBaudRates = {
    1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200, 230400, 460800, 921600,
};

inline constexpr int kParityNone = 0;
inline constexpr int kParityOdd = 1;
inline constexpr int kParityEven = 2;

constexpr std::optional<uint32_t> baudRateOfCode(int code)
{
    if (code < 1 || code > static_cast<int>(kBaudRates.size()))
        return std::nullopt;
    return kBaudRates[code - 1];
}

constexpr std::optional<int> baudCodeOfRate(uint32_t rate)
{
    for (size_t i = 0; i < kBaudRates.size(); ++i)
        if (kBaudRates[i] == rate)
            return static_cast<int>(i + 1);
    return std::nullopt;
}

} // namespace corvex
