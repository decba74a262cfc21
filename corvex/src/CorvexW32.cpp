/*
 * Carries out the reads, writes and control calls of CCorvexW32 as Modbus requests over the
 * serial, TCP or USB link that Open made. Calls that use the link take the exchange lock first,
 * then check that a link is open, then check the arguments, so one exchange ends before another
 * begins. Open holds that lock while it calls Close, which takes it again, so the mutex has to be
 * recursive. Negative results are error codes and are handed up unchanged; what a success returns
 * depends on the call.
 */
#include <corvex/CorvexW32.h>
#include <corvex/numbered_read.h>

#include "connection_string.h"
#include "link_access.h"
#include "management.h"
#include "modbus_link.h"
#include "qx_handle.h"
#include "requests.h"
#include "usb_devices.h"
#include "version.h"

#include <cstring>

namespace {

using namespace corvex;

constexpr uint16_t kProgrammablePoints = 96;

// The index counts registers, not bytes, and the high byte comes first as Modbus sends it: bytes
// 01 A4 at index 0 give 0x01A4, which is 420.
uint16_t wordAt(const uint8_t* bytes, size_t index)
{
    return static_cast<uint16_t>(bytes[2 * index] << 8 | bytes[2 * index + 1]);
}

// The reverse of wordAt: 258 is 0x0102 and is stored as 01 02.
void putWord(uint8_t* bytes, size_t index, uint16_t value)
{
    bytes[2 * index] = static_cast<uint8_t>(value >> 8);
    bytes[2 * index + 1] = static_cast<uint8_t>(value & 0xFF);
}

// A successful write to unit 0 has no answer to count, so it gives 0 whatever it moved.
int moved(uint8_t slave, int result, int amount)
{
    // Errors are looked at before the unit, so a broadcast that could not be sent still reports
    // its error.
    if (result < 0)
        return result;
    return slave == 0 ? 0 : amount;
}

// Programmable points are numbered from 0 and used as the address directly; the other types are
// numbered from 1, so item 1 is address 0. start is wider than 16 bits so that it can be checked
// before it is narrowed.
int readWithType(Link& link, uint8_t slave, velkor_type_t type, uint32_t start, uint16_t count, uint8_t* buffer)
{
    if (type == PROGRAMMABLE_IO) {
        // The end of the range is what counts: 6 points from 90 reach exactly 96 and pass, 7 do
        // not.
        if (start + count > kProgrammablePoints)
            return CORVEX_ERROR_ARGUMENT;
        return readBits(link, slave, kReadDiscreteInputs, static_cast<uint16_t>(start), count, buffer);
    }
    // Zero must be refused before the subtraction below, which would turn it into address 65535.
    if (start == 0 || start > kLastItemNumber)
        return CORVEX_ERROR_ARGUMENT;
    const auto address = static_cast<uint16_t>(start - 1);
    switch (type) {
    case COILS: return readBits(link, slave, kReadCoils, address, count, buffer);
    case DISCRETE_INPUTS: return readBits(link, slave, kReadDiscreteInputs, address, count, buffer);
    case HOLDING_REGISTERS: return readRegisters(link, slave, kReadHoldingRegisters, address, count, buffer);
    case INPUT_REGISTERS: return readRegisters(link, slave, kReadInputRegisters, address, count, buffer);
    default: return CORVEX_ERROR_ARGUMENT;
    }
}

// Picks the Modbus function for a write from the type and the count. What it returns on success
// does not reach the caller: Write replaces it with its own count through moved.
int writeWithType(Link& link, uint8_t slave, velkor_type_t type, uint16_t start, uint16_t count,
                  const uint8_t* buffer)
{
    switch (type) {
    case PROGRAMMABLE_IO:
        if (uint32_t{start} + count > kProgrammablePoints)
            return CORVEX_ERROR_ARGUMENT;
        return writeMultipleCoils(link, slave, start, count, buffer);
    case RESET_SLAVE_ID:
        // A reset carries no data, so a position or count shows a mistaken call. The buffer is not
        // looked at and may be null.
        if (start != 0 || count != 0)
            return CORVEX_ERROR_ARGUMENT;
        return moved(slave, writeSingleRegister(link, slave, management::address(management::kSlaveIdReset),
                                                management::kSlaveIdResetKey), 0);
    case COILS:
    case HOLDING_REGISTERS:
        break;
    default:
        return CORVEX_ERROR_ARGUMENT;  // inputs cannot be written
    }
    if (start == 0 || buffer == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    const uint16_t address = management::address(start);
    // One item goes out with the single-write function, any other count with the multiple one. For
    // a single coil only the lowest bit of the first byte counts: 0x03 switches it on, 0x02 off.
    if (type == COILS)
        return count == 1 ? writeSingleCoil(link, slave, address, (buffer[0] & 1) != 0)
                          : writeMultipleCoils(link, slave, address, count, buffer);
    // The caller's buffer holds registers high byte first, the same order reads deliver: bytes 01
    // F4 write 500.
    return count == 1 ? writeSingleRegister(link, slave, address, wordAt(buffer, 0))
                      : writeMultipleRegisters(link, slave, address, count, buffer);
}

// Fills info only after the read has succeeded, so on an error the caller's record is as it was.
// Success gives the size of the record in bytes, not the number of registers.
int getModuleInfo(Link& link, uint8_t slave, module_info_s& info)
{
    uint8_t words[2 * management::kModuleInfoCount];
    int result = readRegisters(link, slave, kReadInputRegisters, management::address(management::kModuleInfo),
                               management::kModuleInfoCount, words);
    if (result < 0)
        return result;
    // Cleared first so that a field not set below reads as zero and not as what the caller had
    // there.
    info = module_info_s{};
    info.model_code = wordAt(words, 0);
    // Only the low byte of the register is kept: 0x0103 gives 3.
    info.interface_code = static_cast<uint8_t>(wordAt(words, 1) & 0xFF);
    info.baud_code = wordAt(words, 2);
    info.parity_code = wordAt(words, 3);
    info.firmware_version = wordAt(words, 4);
    return sizeof info;
}

int getDaConfig(Link& link, uint8_t slave, da_config_s& config)
{
    uint8_t words[2 * management::kDaConfigCount];
    int result = readRegisters(link, slave, kReadInputRegisters, management::address(management::kDaConfig),
                               management::kDaConfigCount, words);
    if (result < 0)
        return result;
    // The words are signed values, so the cast matters: 0xFFFF becomes -1, not 65535.
    config.gain = static_cast<int16_t>(wordAt(words, 0));
    config.range_ch1 = static_cast<int16_t>(wordAt(words, 1));
    config.range_ch2 = static_cast<int16_t>(wordAt(words, 2));
    return sizeof config;
}

// Records that travel as they lie in memory, two bytes to a register.
int readRecord(Link& link, uint8_t slave, ModbusFunction function, uint16_t firstRegister, uint16_t registers,
               void* record)
{
    // The reply is written straight into the caller's record with no byte swapping, so the record
    // must have room for two bytes per register.
    int result = readRegisters(link, slave, function, management::address(firstRegister), registers,
                               static_cast<uint8_t*>(record));
    return result < 0 ? result : 2 * registers;
}

// Works in two steps: the first switch handles the codes that write, which may also go to unit 0,
// and the second those that read, which need one module to answer. A new code belongs in the
// switch that matches its direction. The record must point to the type its code calls for, since
// it is cast without a check.
int ioctlWithCode(Link& link, uint8_t slave, IOCTL_t code, void* record)
{
    const bool broadcast = slave == 0;
    switch (code) {
    case IOCTL_SET_SLAVE_ID: {
        // The record is a single byte here, which is why success returns 1. The new ID has to be
        // one a single module can have, so 0, the broadcast unit, is refused.
        const uint8_t newId = *static_cast<const uint8_t*>(record);
        if (newId < 1 || newId > 247)
            return CORVEX_ERROR_ARGUMENT;
        return moved(slave, writeSingleRegister(link, slave, management::address(management::kSlaveId), newId), 1);
    }
    case IOCTL_SET_COMM_PARAMS: {
        comm_params_s params;
        // Copied bytewise, so the caller's record need not be aligned for comm_params_s.
        std::memcpy(&params, record, sizeof params);
        // Checked here because the casts to 16 bits below check nothing. Both codes are tested
        // before anything is sent, so a bad parity does not leave a new rate behind.
        if (params.baud_code < 1 || params.baud_code > 13 || params.parity_code < 0 || params.parity_code > 2)
            return CORVEX_ERROR_ARGUMENT;
        uint8_t words[2 * management::kCommParamsCount];
        putWord(words, 0, static_cast<uint16_t>(params.baud_code));
        putWord(words, 1, static_cast<uint16_t>(params.parity_code));
        return moved(slave, writeMultipleRegisters(link, slave, management::address(management::kCommParams),
                                                   management::kCommParamsCount, words),
                     sizeof params);
    }
    // The record is sent byte for byte, in the same layout that IOCTL_GET_AD_CONFIG reads back, so
    // what was read can be written again unchanged.
    case IOCTL_SET_AD_CONFIG:
        return moved(slave, writeMultipleRegisters(link, slave, management::address(management::kAdConfig),
                                                   management::kAdConfigCount, static_cast<uint8_t*>(record)),
                     sizeof(ad_config_s));
    default:
        break;
    }
    if (broadcast)
        return CORVEX_ERROR_ARGUMENT;  // nothing can be read from every module at once
    switch (code) {
    case IOCTL_GET_MODULE_INFO:
        return getModuleInfo(link, slave, *static_cast<module_info_s*>(record));
    case IOCTL_GET_PIO_CONFIG:
        return readRecord(link, slave, kReadInputRegisters, management::kPioConfig, management::kPioConfigCount,
                          record);
    // Read from the holding registers, as this is the block that IOCTL_SET_AD_CONFIG writes; the
    // other records come from input registers.
    case IOCTL_GET_AD_CONFIG:
        return readRecord(link, slave, kReadHoldingRegisters, management::kAdConfig, management::kAdConfigCount,
                          record);
    case IOCTL_GET_DA_CONFIG:
        return getDaConfig(link, slave, *static_cast<da_config_s*>(record));
    default:
        return CORVEX_ERROR_ARGUMENT;
    }
}

} // namespace

// The handle is built around this very object and lives as long as it does.
CCorvexW32::CCorvexW32() : m_qx(std::make_unique<corvex_qx>(*this)) {}

// Defined here because qx_handle.h makes corvex_qx a complete type, which unique_ptr needs to
// delete it.
CCorvexW32::~CCorvexW32() = default;

int CCorvexW32::Open(char* connection)
{
    const std::lock_guard exchange(m_exchange);
    // The old link goes before the new text is even looked at, so a failed Open, a null connection
    // included, leaves the object closed.
    Close();
    if (connection == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    std::optional<ConnectionTarget> target = parseConnectionString(connection);
    if (!target)
        return CORVEX_ERROR_ARGUMENT;
    // Stays as the answer if no branch below handles the target's kind; otherwise the open
    // functions report through it.
    int error = CORVEX_ERROR_UNSUPPORTED;
    if (const auto* serial = std::get_if<SerialTarget>(&*target))
        m_link = RtuLink::open(serial->devicePath, error);
    else if (const auto* tcp = std::get_if<TcpTarget>(&*target))
        m_link = TcpLink::open(tcp->address, tcp->port, error);
    else if (const auto* usb = std::get_if<UsbTarget>(&*target)) {
        // Devices are numbered in enumeration order, as TVL_GetName names them.
        const std::vector<UsbDevice> devices = findUsbDevices();
        // Device numbers start at 0, so with two devices 0 and 1 pass. The cast turns a negative
        // number into a huge one, which fails the same test.
        if (static_cast<size_t>(usb->deviceNumber) >= devices.size())
            return CORVEX_ERROR_OPEN;
        m_link = RtuLink::openUsb(devices[static_cast<size_t>(usb->deviceNumber)].ttyPath, error);
    }
    // A new connection does not inherit the last unit addressed on the old one.
    m_lastSlave = 1;
    // The observer belongs to this object, not to the link, so it has to be handed to each new
    // link.
    if (m_link)
        m_link->setObserver(m_observer);
    return error;
}

// Gives 0 with nothing open as well, so it may be called repeatedly.
int CCorvexW32::Close()
{
    const std::lock_guard exchange(m_exchange);
    m_link.reset();
    return 0;
}

int CCorvexW32::Read(uint8_t slave, velkor_type_t type, uint16_t start, uint16_t count, void* buffer)
{
    // No lock is taken here, as readNumbered takes it and makes all the checks.
    return readNumbered(*this, slave, type, start, count, buffer);
}

int CCorvexW32::Write(uint8_t slave, velkor_type_t type, uint16_t start, uint16_t count, const void* buffer)
{
    const std::lock_guard exchange(m_exchange);
    if (!m_link)
        return CORVEX_ERROR_NOT_OPEN;
    // A broadcast names no module, so it leaves the last unit as it was.
    if (slave != 0)
        m_lastSlave = slave;
    // A successful write of 3 registers to unit 5 returns 3, and the same write to unit 0 returns
    // 0.
    return moved(slave, writeWithType(*m_link, slave, type, start, count, static_cast<const uint8_t*>(buffer)), count);
}

int CCorvexW32::Ioctl(uint8_t slave, IOCTL_t code, void* record)
{
    const std::lock_guard exchange(m_exchange);
    if (!m_link)
        return CORVEX_ERROR_NOT_OPEN;
    if (record == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    if (slave != 0)
        m_lastSlave = slave;
    return ioctlWithCode(*m_link, slave, code, record);
}

int corvex::readNumbered(CCorvexW32& link, uint8_t slave, velkor_type_t type, uint32_t start, uint16_t count,
                         void* buffer)
{
    // Taken before the transport is fetched: otherwise a Close on another thread could destroy the
    // link between the fetch and its use.
    const std::lock_guard exchange(LinkAccess::exchangeLock(link));
    Link* transport = LinkAccess::transport(link);
    if (transport == nullptr)
        return CORVEX_ERROR_NOT_OPEN;
    if (buffer == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    if (slave != 0)
        LinkAccess::lastSlave(link) = slave;
    return readWithType(*transport, slave, type, start, count, static_cast<uint8_t*>(buffer));
}

QX_HANDLE CCorvexW32::GetCorvexVersion3Handle()
{
    // The object keeps ownership: callers must not delete the handle or use it after the object is
    // gone.
    return m_qx.get();
}

int CCorvexW32::getCommHandle()
{
    const std::lock_guard exchange(m_exchange);
    // -1 stands for no open link.
    return m_link ? m_link->commHandle() : -1;
}

void CCorvexW32::setObserver(corvex::BusObserver observer)
{
    const std::lock_guard exchange(m_exchange);
    // Kept even while no link is open; the next successful Open passes it on.
    m_observer = std::move(observer);
    if (m_link)
        m_link->setObserver(m_observer);
}

int CCorvexW32::lastExceptionCode()
{
    const std::lock_guard exchange(m_exchange);
    // With no link open the answer is 0.
    return m_link ? m_link->lastException() : 0;
}

int CCorvexW32::getVersion(version_s* version)
{
    if (version == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    *version = corvex::libraryVersion();
    return 0;
}
