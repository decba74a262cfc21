// What a simulated module of each model has. Digital banks and programmable-I/O ports are
// read from corvex_modules (bank_layouts.h), the one place that holds them.
#pragma once

#include <cstdint>
#include <span>

namespace velkorsim {

struct ModelFacts {
    uint16_t code;
    uint8_t interfaceCode;   // as reported in module_info_s
    int firmware;            // firmware version a new module reports
    int adChannels;          // input registers 1..adChannels
    int daOutputs;           // 12-bit D/A codes in holding registers 1..daOutputs
    int analogOutputs;       // 16-bit output codes in holding registers 1..analogOutputs
    bool rangeConstraints;   // holding registers 300-303
    int outputsBeyondBanks;  // coils the bank layout does not list (the 9156's relay outputs)
};

// Every model the simulator can play, in code order.
std::span<const ModelFacts> allModels();

// nullptr for a code the simulator does not know.
const ModelFacts* findModel(uint16_t code);

} // namespace velkorsim
