// One simulated module: its identity, pins and registers, and how each Modbus address maps
// onto them. Knows nothing of transports or framing.
#pragma once

#include <velkorsim/model_table.h>
#include <velkorsim/simulator.h>

#include <corvex/bank_layouts.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velkorsim {

// Modbus exception codes a module answers with.
enum ExceptionCode : uint8_t {
    kNoException = 0,
    kIllegalFunction = 1,
    kIllegalDataAddress = 2,
    kIllegalDataValue = 3,
    kGatewayTargetFailed = 0x0B,
};

enum class BitTable { Coils, DiscreteInputs };
enum class RegisterTable { Holding, Input };

class Module {
public:
    static Result<Module> create(uint16_t model, const ModuleOptions& options);

    uint16_t model() const { return m_facts->code; }
    uint8_t slaveId() const { return m_slaveId; }
    LineSettings lineSettings() const { return m_line; }

    // The wire side. Each gives kNoException or the code to refuse with; a refused write
    // changes nothing.
    ExceptionCode readBits(BitTable table, uint16_t address, uint16_t count,
                           std::vector<bool>& bits) const;
    ExceptionCode writeCoils(uint16_t address, const std::vector<bool>& bits);
    ExceptionCode readRegisters(RegisterTable table, uint16_t address, uint16_t count,
                                std::vector<uint16_t>& values) const;
    ExceptionCode writeRegisters(uint16_t address, std::span<const uint16_t> values);

    // A new slave ID or line settings wait until the reply to their request has gone.
    void settle();

    // The test side, numbered from 1 as in the public header.
    Status setInputPin(int point, bool high);
    Result<bool> outputPin(int point) const;
    Status setAnalogInput(int channel, uint16_t raw);
    Status setAnalogRamp(int channel, uint16_t top, std::chrono::milliseconds period);
    Status setDaConfiguration(int16_t gain, int16_t range1, int16_t range2);
    Status setGroundOffset(uint16_t raw);
    Status setLoopbackError(int channel, int error, uint16_t fromCode);
    Result<uint16_t> registerValue(RegisterTable table, int number) const;

    Fault fault;

private:
    explicit Module(const ModelFacts& facts);

    bool programmable() const { return m_pioPorts > 0; }
    bool hasDigitalPoints() const;
    std::optional<bool> bitAt(BitTable table, uint16_t address) const;
    std::optional<uint16_t> inputRegister(uint16_t address) const;
    std::optional<uint16_t> holdingRegister(uint16_t address) const;
    ExceptionCode checkHoldingWrite(uint16_t address, uint16_t value) const;
    void storeHolding(uint16_t address, uint16_t value);
    void setDirections(uint16_t directions);
    bool portIsInput(int port) const;
    uint16_t adReading(int channel) const;
    uint16_t loopedBack(int channel) const;
    Error noDaOutputs() const;
    std::array<uint8_t, 20> pioConfiguration() const;

    const ModelFacts* m_facts;
    int m_pioPorts = 0;
    int m_firmware = 0;
    uint8_t m_interfaceCode = 0;
    uint8_t m_slaveId = 247;
    LineSettings m_line{4, 0};
    std::optional<uint8_t> m_pendingSlaveId;
    std::optional<LineSettings> m_pendingLine;

    bool m_activeLow = false;
    // Pin levels: inputs as sensed, outputs as driven. A programmable-I/O module has 96 of
    // each, one per point of the image; the input pin counts while its port is an input.
    std::vector<bool> m_inputPins;
    std::vector<bool> m_outputPins;
    uint16_t m_pioDirections = 0;
    std::array<uint8_t, 12> m_presets{};

    std::vector<uint16_t> m_adReadings;
    // One channel may follow a sawtooth instead of its set reading.
    struct Ramp {
        int channel;
        uint16_t top;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point start;
    };
    std::optional<Ramp> m_ramp;
    std::array<uint8_t, 18> m_adConfiguration{};
    std::vector<uint16_t> m_daCodes;
    std::array<int16_t, 3> m_daConfiguration{};
    // How the self-test references stray from a healthy module's 0 and exact code.
    struct LoopbackError {
        int error = 0;
        uint16_t fromCode = 0;
    };
    uint16_t m_groundOffset = 0;
    std::vector<LoopbackError> m_loopbackErrors;
    std::vector<uint16_t> m_analogOutputs;
    std::array<uint16_t, 4> m_rangeConstraints{1, 247, 1, 10};
};

} // namespace velkorsim
