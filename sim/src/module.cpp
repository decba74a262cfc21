/*
 * Simulates one module as Modbus bits and registers backed by plain fields. create checks the
 * options and sizes the pin and reading vectors from the model's facts, and those sizes decide
 * which addresses exist. Reads from the wire go through bitAt, inputRegister and holdingRegister,
 * where an empty optional means there is no such address. Writes ask the same functions about the
 * whole span before storing. A new slave ID or line setting waits in a pending field until settle
 * is called. The test side sets and reads the same fields.
 */
#include "module.h"

#include <corvex/baud_codes.h>

#include <algorithm>
#include <string>

namespace velkorsim {
namespace {

// Register numbers of the management block and the fixed data registers (1-based).
constexpr int kModelCode = 1001;
constexpr int kInterfaceCode = 1002;
constexpr int kBaudCode = 1003;
constexpr int kParityCode = 1004;
constexpr int kFirmware = 1005;
// Ten registers carry the 20 bytes of pioConfiguration, two bytes to each.
constexpr int kPioConfigFirst = 1011;
constexpr int kPioConfigLast = 1020;
constexpr int kDaConfigFirst = 1021;
constexpr int kDaConfigLast = 1023;
constexpr int kSlaveId = 1101;
constexpr int kLineBaud = 1102;
constexpr int kLineParity = 1103;
constexpr int kResetSlaveId = 1104;
constexpr int kPolarity = 1105;
constexpr int kAdConfigFirst = 1111;
constexpr int kAdConfigLast = 1119;
// The first two of these four registers take slave IDs, the last two baud codes.
constexpr int kRangeFirst = 300;
constexpr int kRangeLast = 303;
constexpr int kPioDirections = 3;
// Six registers hold the twelve port presets, two ports to each.
constexpr int kPioPresetFirst = 4;
constexpr int kPioPresetLast = 9;

constexpr uint16_t kResetKey = 0xA55A;
constexpr uint8_t kDefaultSlaveId = 247;
constexpr uint16_t kDaMaxCode = 4095;
constexpr int kPioPoints = 96;

// Self-test references of A/D configuration byte 0 on modules with D/A outputs.
constexpr uint8_t kReferenceGround = 1;
constexpr uint8_t kReferenceLoopDa1 = 4;
constexpr uint8_t kReferenceLoopDa2 = 8;

bool validSlaveId(int id) { return id >= 1 && id <= 247; }
bool validBaudCode(int code) { return corvex::baudRateOfCode(code).has_value(); }
bool validParityCode(int code) { return code >= corvex::kParityNone && code <= corvex::kParityEven; }

// Adds up the widths of the banks of one kind. Empty slots are skipped before their type is asked
// for.
int pointsOfKind(std::span<const bank_io_type> banks, velkor_type_t kind)
{
    int points = 0;
    for (bank_io_type bank : banks)
        if (bank != BANK_NONE && corvex::bankDataType(bank) == kind)
            points += corvex::bankWidth(bank);
    return points;
}

// Ports 0-5 use bits 0-5 and ports 6-11 use bits 8-13, so bits 6, 7, 14 and 15 belong to no port.
// Port 7 gives 1 << 9, which is 0x0200.
uint16_t directionBit(int port)
{
    return static_cast<uint16_t>(port < 6 ? 1u << port : 1u << (8 + port - 6));
}

Error outOfRange(const char* what, int value, int last)
{
    return Error{std::string(what) + " " + std::to_string(value) + " is outside 1-" +
                 std::to_string(last) + " on this model"};
}

} // namespace

Module::Module(const ModelFacts& facts) : m_facts(&facts) {}

Result<Module> Module::create(uint16_t model, const ModuleOptions& options)
{
    const ModelFacts* facts = findModel(model);
    if (!facts)
        return Error{"model " + std::to_string(model) + " is not one the simulator knows"};
    if (!validSlaveId(options.slaveId))
        return Error{"slave ID " + std::to_string(options.slaveId) + " is outside 1-247"};
    if (!validBaudCode(options.baudCode))
        return Error{"baud code " + std::to_string(options.baudCode) + " is outside 1-13"};
    if (!validParityCode(options.parityCode))
        return Error{"parity code " + std::to_string(options.parityCode) + " is outside 0-2"};
    // The option is an int but the firmware register has 16 bits, so a larger value would be cut
    // when it is read.
    if (options.firmware && (*options.firmware < 0 || *options.firmware > 0xFFFF))
        return Error{"firmware version " + std::to_string(*options.firmware) + " is outside 0-65535"};

    Module module(*facts);
    module.m_slaveId = options.slaveId;
    module.m_line = {options.baudCode, options.parityCode};
    module.m_firmware = options.firmware.value_or(facts->firmware);
    module.m_interfaceCode = options.interfaceCode.value_or(facts->interfaceCode);
    // programmable() looks at this count, so it must be set before the branch below.
    module.m_pioPorts = corvex::programmablePortCount(model);
    if (module.programmable()) {
        // A programmable module gets all 96 pins even when it has fewer than 12 ports, because
        // bitAt answers for the full 96-point image.
        module.m_inputPins.assign(kPioPoints, false);
        module.m_outputPins.assign(kPioPoints, false);
        uint16_t allInputs = 0;
        for (int port = 0; port < module.m_pioPorts; ++port)
            allInputs |= directionBit(port);
        module.m_pioDirections = allInputs;  // every port starts as an input: it drives nothing
    } else {
        auto banks = corvex::fixedBankLayout(model);
        module.m_inputPins.assign(pointsOfKind(banks, DISCRETE_INPUTS), false);
        module.m_outputPins.assign(pointsOfKind(banks, COILS) + facts->outputsBeyondBanks, false);
    }
    module.m_adReadings.assign(facts->adChannels, 0);
    module.m_daCodes.assign(facts->daOutputs, 0);
    module.m_loopbackErrors.assign(facts->daOutputs, {});
    module.m_analogOutputs.assign(facts->analogOutputs, 0);
    return module;
}

bool Module::hasDigitalPoints() const
{
    return programmable() || !m_inputPins.empty() || !m_outputPins.empty();
}

bool Module::portIsInput(int port) const
{
    return (m_pioDirections & directionBit(port)) != 0;
}

// Gives the logical bit, which is the pin level turned round while the module is active low: a pin
// at false then reads 1. Empty means the model has no such address, and writeCoils relies on that
// for its check.
std::optional<bool> Module::bitAt(BitTable table, uint16_t address) const
{
    if (programmable()) {
        if (address >= kPioPoints)
            return std::nullopt;
        int port = address / 8;
        // Points of ports the module lacks still exist as addresses; they read 0 whatever the
        // polarity.
        if (port >= m_pioPorts)
            return false;
        // Only a discrete-input read of an input port sees the sensed pin. An output port answers
        // both tables with the level it drives, and a coil read of an input port gives the stored
        // output level.
        bool pin = (table == BitTable::DiscreteInputs && portIsInput(port)) ? m_inputPins[address]
                                                                            : m_outputPins[address];
        return pin != m_activeLow;
    }
    const std::vector<bool>& pins = table == BitTable::Coils ? m_outputPins : m_inputPins;
    if (address >= pins.size())
        return std::nullopt;
    return pins[address] != m_activeLow;
}

// bits is filled as the loop goes, so after a refusal it may hold the points before the missing
// one. It counts only with kNoException.
ExceptionCode Module::readBits(BitTable table, uint16_t address, uint16_t count,
                               std::vector<bool>& bits) const
{
    bits.clear();
    // The end can lie beyond 16 bits: address 65535 with a count of 1 ends at 65536, which a
    // 16-bit counter could not reach.
    for (uint32_t a = address; a < uint32_t{address} + count; ++a) {
        auto bit = bitAt(table, static_cast<uint16_t>(a));
        if (!bit)
            return kIllegalDataAddress;
        bits.push_back(*bit);
    }
    return kNoException;
}

ExceptionCode Module::writeCoils(uint16_t address, const std::vector<bool>& bits)
{
    // Every address is checked before the first pin changes, so a write that runs past the end
    // leaves the earlier points alone.
    for (size_t i = 0; i < bits.size(); ++i)
        if (!bitAt(BitTable::Coils, static_cast<uint16_t>(address + i)))
            return kIllegalDataAddress;
    for (size_t i = 0; i < bits.size(); ++i) {
        size_t point = address + i;
        // Points of input ports and of ports the module lacks ignore what is written.
        if (programmable() && (static_cast<int>(point / 8) >= m_pioPorts || portIsInput(point / 8)))
            continue;
        // The inverse of bitAt: a 1 written to an active-low module drives the pin to false, and
        // reads back as 1.
        m_outputPins[point] = bits[i] != m_activeLow;
    }
    return kNoException;
}

// The self-test references come first, then the ramp, then the set reading. channel counts from 1
// and must not exceed the model's A/D channels, as it indexes m_adReadings unchecked.
uint16_t Module::adReading(int channel) const
{
    if (m_facts->daOutputs > 0) {
        uint8_t reference = m_adConfiguration[0];
        if (channel == 1 && reference == kReferenceGround)
            return m_groundOffset;
        if (channel == 1 && reference == kReferenceLoopDa1)
            return loopedBack(1);
        // A model with a single D/A output has no second code to loop back, so channel 2 then
        // keeps its ordinary reading.
        if (channel == 2 && reference == kReferenceLoopDa2 && m_daCodes.size() > 1)
            return loopedBack(2);
    }
    if (m_ramp && m_ramp->channel == channel) {
        const std::chrono::duration<double> period = m_ramp->period;
        // The remainder is how far the current period has run. With a top of 4000 and a period of
        // 1000 ms, 2250 ms after the start leaves 250 ms, a quarter of the way, and reads 1000.
        const std::chrono::duration<double> along = (std::chrono::steady_clock::now() - m_ramp->start) % m_ramp->period;
        return static_cast<uint16_t>(m_ramp->top * (along / period));
    }
    return m_adReadings[channel - 1];
}

// Codes below fromCode come back exact; from there up the error is added and the sum is kept
// within 16 bits. With an error of -20 from code 2000, 1999 reads 1999 and 2000 reads 1980.
uint16_t Module::loopedBack(int channel) const
{
    const uint16_t code = m_daCodes[channel - 1];
    const LoopbackError& stray = m_loopbackErrors[channel - 1];
    if (code < stray.fromCode)
        return code;
    return static_cast<uint16_t>(std::clamp(code + stray.error, 0, 0xFFFF));
}

// Lays out port count, polarity, the two direction bytes with the low one first, then the twelve
// presets. These fill 16 bytes and the last four stay 0.
std::array<uint8_t, 20> Module::pioConfiguration() const
{
    std::array<uint8_t, 20> record{};
    record[0] = static_cast<uint8_t>(m_pioPorts);
    record[1] = m_activeLow ? 1 : 0;
    record[2] = static_cast<uint8_t>(m_pioDirections & 0xFF);
    record[3] = static_cast<uint8_t>(m_pioDirections >> 8);
    for (size_t port = 0; port < m_presets.size(); ++port)
        record[4 + port] = m_presets[port];
    return record;
}

std::optional<uint16_t> Module::inputRegister(uint16_t address) const
{
    int number = address + 1;
    if (number <= m_facts->adChannels)
        return adReading(number);
    switch (number) {
    case kModelCode: return m_facts->code;
    case kInterfaceCode: return m_interfaceCode;
    case kBaudCode: return static_cast<uint16_t>(m_line.baudCode);
    case kParityCode: return static_cast<uint16_t>(m_line.parityCode);
    case kFirmware: return static_cast<uint16_t>(m_firmware);
    default: break;
    }
    if (programmable() && number >= kPioConfigFirst && number <= kPioConfigLast) {
        auto record = pioConfiguration();
        // The first byte of each pair goes into the high half: register 1012 starts at byte 2, so
        // directions of 0x0201 read here as 0x0102, the other way round from holding register 3.
        size_t byte = 2 * (number - kPioConfigFirst);
        return static_cast<uint16_t>(record[byte] << 8 | record[byte + 1]);
    }
    // The settings are signed and go out as two's complement, so -1 reads as 0xFFFF.
    if (m_facts->daOutputs > 0 && number >= kDaConfigFirst && number <= kDaConfigLast)
        return static_cast<uint16_t>(m_daConfiguration[number - kDaConfigFirst]);
    return std::nullopt;
}

// Also decides what can be written, since writeRegisters refuses any address that is empty here. A
// register added here needs a branch in storeHolding too, or writes to it are accepted and
// dropped.
std::optional<uint16_t> Module::holdingRegister(uint16_t address) const
{
    int number = address + 1;
    if (programmable()) {
        if (number < kPioDirections)
            return 0;
        if (number == kPioDirections)
            return m_pioDirections;
        if (number >= kPioPresetFirst && number <= kPioPresetLast) {
            // Index of the lower port of the pair, which sits in the low byte: presets 0x12 and
            // 0x34 of ports 0 and 1 make register 4 read 0x3412. storeHolding must split the value
            // the same way.
            size_t odd = 2 * (number - kPioPresetFirst);
            return static_cast<uint16_t>(m_presets[odd + 1] << 8 | m_presets[odd]);
        }
    }
    if (number <= m_facts->daOutputs)
        return m_daCodes[number - 1];
    if (number <= m_facts->analogOutputs)
        return m_analogOutputs[number - 1];
    if (m_facts->rangeConstraints && number >= kRangeFirst && number <= kRangeLast)
        return m_rangeConstraints[number - kRangeFirst];
    switch (number) {
    case kSlaveId: return m_slaveId;
    case kLineBaud: return static_cast<uint16_t>(m_line.baudCode);
    case kLineParity: return static_cast<uint16_t>(m_line.parityCode);
    // Has nothing to show, but must exist here for the reset key to be writable.
    case kResetSlaveId: return 0;
    default: break;
    }
    if (number == kPolarity && hasDigitalPoints())
        return m_activeLow ? 1 : 0;
    if (m_facts->adChannels > 0 && number >= kAdConfigFirst && number <= kAdConfigLast) {
        size_t byte = 2 * (number - kAdConfigFirst);
        return static_cast<uint16_t>(m_adConfiguration[byte] << 8 | m_adConfiguration[byte + 1]);
    }
    return std::nullopt;
}

// Judges the value only. A register without a branch here passes with any value, so the address
// must already have been accepted by holdingRegister.
ExceptionCode Module::checkHoldingWrite(uint16_t address, uint16_t value) const
{
    int number = address + 1;
    bool fits = true;
    if (!programmable() && number <= m_facts->daOutputs)
        fits = value <= kDaMaxCode;
    else if (m_facts->rangeConstraints && number >= kRangeFirst && number <= kRangeLast)
        fits = number < kRangeFirst + 2 ? validSlaveId(value) : validBaudCode(value);
    else if (number == kSlaveId)
        fits = validSlaveId(value);
    else if (number == kLineBaud)
        fits = validBaudCode(value);
    else if (number == kLineParity)
        fits = validParityCode(value);
    else if (number == kResetSlaveId)
        fits = value == kResetKey;
    else if (number == kPolarity)
        fits = value <= 1;
    return fits ? kNoException : kIllegalDataValue;
}

// Only ports going from input to output have their pins reloaded; one that was an output already
// keeps what it drives. The old directions are needed to tell them apart, so they are replaced
// last.
void Module::setDirections(uint16_t directions)
{
    for (int port = 0; port < m_pioPorts; ++port) {
        bool becomesOutput = portIsInput(port) && (directions & directionBit(port)) == 0;
        if (!becomesOutput)
            continue;
        // A port turned to output starts from its preset, as the module does at power-up.
        for (int bit = 0; bit < 8; ++bit)
            m_outputPins[port * 8 + bit] = ((m_presets[port] >> bit) & 1) != m_activeLow;
    }
    // Drops the bits that belong to no port: 0xFFFF is stored as 0x3F3F.
    m_pioDirections = directions & 0x3F3F;
}

// Checks nothing itself and indexes straight into the fields, so it may run only after
// writeRegisters has passed both the address and the value.
void Module::storeHolding(uint16_t address, uint16_t value)
{
    int number = address + 1;
    if (programmable() && number <= kPioPresetLast) {
        if (number == kPioDirections) {
            setDirections(value);
        } else if (number >= kPioPresetFirst) {
            size_t odd = 2 * (number - kPioPresetFirst);
            m_presets[odd] = static_cast<uint8_t>(value & 0xFF);
            m_presets[odd + 1] = static_cast<uint8_t>(value >> 8);
        }
        return;  // registers 1 and 2 take any value and keep reading 0
    }
    if (number <= m_facts->daOutputs) {
        m_daCodes[number - 1] = value;
    } else if (number <= m_facts->analogOutputs) {
        m_analogOutputs[number - 1] = value;
    } else if (number >= kRangeFirst && number <= kRangeLast) {
        m_rangeConstraints[number - kRangeFirst] = value;
    } else if (number == kSlaveId) {
        // Until settle runs, reading this register still gives the old ID.
        m_pendingSlaveId = static_cast<uint8_t>(value);
    } else if (number == kLineBaud || number == kLineParity) {
        // Starts from the pending pair if there is one. Baud and parity arrive in two calls, and
        // starting from m_line each time would make the parity call undo the new baud code.
        LineSettings next = m_pendingLine.value_or(m_line);
        (number == kLineBaud ? next.baudCode : next.parityCode) = value;
        m_pendingLine = next;
    } else if (number == kResetSlaveId) {
        m_pendingSlaveId = kDefaultSlaveId;
    } else if (number == kPolarity) {
        // The pins keep their levels, so the logical bits read from them turn round at once.
        m_activeLow = value == 1;
    } else if (number >= kAdConfigFirst && number <= kAdConfigLast) {
        size_t byte = 2 * (number - kAdConfigFirst);
        m_adConfiguration[byte] = static_cast<uint8_t>(value >> 8);
        m_adConfiguration[byte + 1] = static_cast<uint8_t>(value & 0xFF);
    }
}

// As with readBits, values may be partly filled after a refusal.
ExceptionCode Module::readRegisters(RegisterTable table, uint16_t address, uint16_t count,
                                    std::vector<uint16_t>& values) const
{
    values.clear();
    for (uint32_t a = address; a < uint32_t{address} + count; ++a) {
        auto value = table == RegisterTable::Holding ? holdingRegister(static_cast<uint16_t>(a))
                                                     : inputRegister(static_cast<uint16_t>(a));
        if (!value)
            return kIllegalDataAddress;
        values.push_back(*value);
    }
    return kNoException;
}

ExceptionCode Module::writeRegisters(uint16_t address, std::span<const uint16_t> values)
{
    uint32_t first = address + 1;
    uint32_t last = first + values.size() - 1;
    // Baud and parity go together: half of the pair could strand the module on a setting
    // nobody chose.
    bool touchesLine = first <= kLineParity && last >= kLineBaud;
    // The span must cover both registers: 1101-1103 passes, while 1102 alone or 1103-1104 is
    // refused.
    if (touchesLine && (first > kLineBaud || last < kLineParity))
        return kIllegalDataAddress;
    // Addresses are checked for the whole span before values, so a missing register is reported
    // ahead of a bad value, even one earlier in the span.
    for (size_t i = 0; i < values.size(); ++i)
        if (!holdingRegister(static_cast<uint16_t>(address + i)))
            return kIllegalDataAddress;
    for (size_t i = 0; i < values.size(); ++i)
        if (ExceptionCode refused = checkHoldingWrite(static_cast<uint16_t>(address + i), values[i]))
            return refused;
    // Stored in rising order, which matters in two cases. A span over registers 3 and 4 turns
    // ports to output with the presets held before the write, and one over 1101-1104 ends with the
    // default ID pending, as the reset comes last.
    for (size_t i = 0; i < values.size(); ++i)
        storeHolding(static_cast<uint16_t>(address + i), values[i]);
    return kNoException;
}

// Does nothing when no change is pending. Of several changes made before it runs, the last one
// takes effect.
void Module::settle()
{
    if (m_pendingSlaveId)
        m_slaveId = *m_pendingSlaveId;
    if (m_pendingLine)
        m_line = *m_pendingLine;
    m_pendingSlaveId.reset();
    m_pendingLine.reset();
}

// Sets the electrical level, not the logical bit: high reads as 0 on an active-low module. A
// programmable module takes all 96 points, and a level set on an output port shows in the discrete
// inputs once that port becomes an input.
Status Module::setInputPin(int point, bool high)
{
    if (point < 1 || point > static_cast<int>(m_inputPins.size()))
        return outOfRange("input", point, static_cast<int>(m_inputPins.size()));
    m_inputPins[point - 1] = high;
    return {};
}

// Gives the level as driven, before polarity: a coil written as 1 on an active-low module is false
// here.
Result<bool> Module::outputPin(int point) const
{
    if (point < 1 || point > static_cast<int>(m_outputPins.size()))
        return outOfRange("output", point, static_cast<int>(m_outputPins.size()));
    return static_cast<bool>(m_outputPins[point - 1]);
}

Status Module::setAnalogInput(int channel, uint16_t raw)
{
    if (channel < 1 || channel > static_cast<int>(m_adReadings.size()))
        return outOfRange("A/D channel", channel, static_cast<int>(m_adReadings.size()));
    m_adReadings[channel - 1] = raw;
    // adReading prefers a ramp to the set reading, so one left running on this channel would hide
    // the new value.
    if (m_ramp && m_ramp->channel == channel)
        m_ramp.reset();
    return {};
}

Status Module::setAnalogRamp(int channel, uint16_t top, std::chrono::milliseconds period)
{
    if (channel < 1 || channel > static_cast<int>(m_adReadings.size()))
        return outOfRange("A/D channel", channel, static_cast<int>(m_adReadings.size()));
    // adReading takes a remainder by the period, which a period of zero would make a division by
    // zero.
    if (period.count() <= 0)
        return Error{"a ramp needs a period of at least a millisecond"};
    // There is one ramp for the whole module: starting it here ends one on another channel, which
    // goes back to its set reading.
    m_ramp = Ramp{channel, top, period, std::chrono::steady_clock::now()};
    return {};
}

Status Module::setDaConfiguration(int16_t gain, int16_t range1, int16_t range2)
{
    if (m_facts->daOutputs == 0)
        return noDaOutputs();
    m_daConfiguration = {gain, range1, range2};
    return {};
}

// Shows on channel 1 only while configuration byte 0 selects the ground reference.
Status Module::setGroundOffset(uint16_t raw)
{
    if (m_facts->daOutputs == 0)
        return noDaOutputs();
    m_groundOffset = raw;
    return {};
}

Status Module::setLoopbackError(int channel, int error, uint16_t fromCode)
{
    if (m_facts->daOutputs == 0)
        return noDaOutputs();
    // Keeps the index below within m_loopbackErrors, which create gave one entry per D/A output.
    if (channel < 1 || channel > m_facts->daOutputs)
        return outOfRange("D/A output", channel, m_facts->daOutputs);
    m_loopbackErrors[channel - 1] = {error, fromCode};
    return {};
}

Error Module::noDaOutputs() const
{
    return Error{"model " + std::to_string(m_facts->code) + " has no D/A outputs"};
}

Result<uint16_t> Module::registerValue(RegisterTable table, int number) const
{
    // Checked while the number is still an int: 65537 narrowed to an address would become 0 and
    // answer for register 1.
    if (number >= 1 && number <= 0x10000) {
        auto address = static_cast<uint16_t>(number - 1);
        auto value = table == RegisterTable::Holding ? holdingRegister(address) : inputRegister(address);
        if (value)
            return *value;
    }
    return Error{std::string(table == RegisterTable::Holding ? "holding" : "input") + " register " +
                 std::to_string(number) + " does not exist on model " + std::to_string(m_facts->code)};
}

} // namespace velkorsim
