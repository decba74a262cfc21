/*
 * Implements the QX_ calls, each a fixed read or write on the slave its handle addresses. Apart
 * from the version query, they pass through onLink, which checks the pointers, takes the lock,
 * finds the open link and turns success into the call's own amount. The request helpers do the
 * exchange itself, and their negative errors reach the caller unchanged.
 */
#include <corvex/qx.h>

#include "management.h"
#include "qx_handle.h"
#include "requests.h"
#include "version.h"

namespace {

using namespace corvex;

// 96 points at 8 to a byte make an image of 12 bytes, the size a caller's buffer must have.
constexpr uint16_t kImagePoints = 96;
constexpr int kImageBytes = kImagePoints / 8;
constexpr int kDirectionPorts = 4;
constexpr int kRangeBytes = 16;

// Runs an operation on the handle's link and slave after the common checks; the operation
// gives the library's result, which success replaces with the given amount.
template <typename Operation>
int onLink(QX_HANDLE handle, const void* buffer, int amount, Operation operation)
{
    if (handle == nullptr || buffer == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    // Taken before the link and slave are looked up and held until the operation returns, so that
    // both belong to the same exchange.
    const std::lock_guard exchange(handle->exchange());
    Link* link = handle->link();
    if (link == nullptr)
        return CORVEX_ERROR_NOT_OPEN;
    int result = operation(*link, handle->slave());
    // Zero and positive results alike become the amount, so a successful QX_ReadPIO returns 12.
    return result < 0 ? result : amount;
}

} // namespace

int QX_Version(int* major, int* minor, int* revision, int* build)
{
    // Needs neither handle nor lock; a null pointer just skips that part of the version.
    const version_s version = libraryVersion();
    if (major != nullptr)
        *major = version.major;
    if (minor != nullptr)
        *minor = version.minor;
    if (revision != nullptr)
        *revision = version.revision;
    if (build != nullptr)
        *build = libraryBuild();
    return 0;
}

int QX_ReadPIO(QX_HANDLE handle, unsigned char* image)
{
    return onLink(handle, image, kImageBytes, [&](Link& link, uint8_t slave) {
        return readBits(link, slave, kReadDiscreteInputs, 0, kImagePoints, image);
    });
}

int QX_WritePIO(QX_HANDLE handle, const unsigned char* image)
{
    return onLink(handle, image, kImageBytes, [&](Link& link, uint8_t slave) {
        return writeMultipleCoils(link, slave, 0, kImagePoints, image);
    });
}

int QX_GetPIODirection(QX_HANDLE handle, unsigned char* directions)
{
    return onLink(handle, directions, kDirectionPorts, [&](Link& link, uint8_t slave) {
        uint8_t word[2];
        int result = readRegisters(link, slave, kReadHoldingRegisters,
                                   management::address(management::kPioDirection), 1, word);
        // The ports sit in the register's second byte, port 0 in the lowest bit: 0x05 gives 1, 0,
        // 1, 0. After a failed read the caller's array is left untouched.
        if (result >= 0)
            for (int port = 0; port < kDirectionPorts; ++port)
                directions[port] = (word[1] >> port) & 1;
        return result;
    });
}

int QX_SetPIODirection(QX_HANDLE handle, const unsigned char* directions)
{
    return onLink(handle, directions, kDirectionPorts, [&](Link& link, uint8_t slave) {
        uint16_t word = 0;
        // Any nonzero entry sets its port's bit, so 1, 0, 0, 2 becomes 0x09. All four ports are
        // written at once; to change one, the caller must supply the others' present values too.
        for (int port = 0; port < kDirectionPorts; ++port)
            if (directions[port] != 0)
                word |= static_cast<uint16_t>(1u << port);
        return writeSingleRegister(link, slave, management::address(management::kPioDirection), word);
    });
}

int QX_SetPolarity(QX_HANDLE handle, int activeLow)
{
    if (activeLow != 0 && activeLow != 1)
        return CORVEX_ERROR_ARGUMENT;
    // There is no caller's buffer here, so the argument's own address satisfies the null check.
    // Success returns 1, whichever polarity was set.
    return onLink(handle, &activeLow, 1, [&](Link& link, uint8_t slave) {
        return writeSingleRegister(link, slave, management::address(management::kPolarity),
                                   static_cast<uint16_t>(activeLow));
    });
}

int QX_GetAnalogInputRanges(QX_HANDLE handle, unsigned char* ranges)
{
    // Eight registers of two bytes each fill the 16 bytes of ranges; the first, number 1112, goes
    // out as address 1111.
    return onLink(handle, ranges, kRangeBytes, [&](Link& link, uint8_t slave) {
        return readRegisters(link, slave, kReadHoldingRegisters, management::address(management::kAdRanges),
                             management::kAdRangesCount, ranges);
    });
}

int QX_SetAnalogInputRanges(QX_HANDLE handle, const unsigned char* ranges)
{
    return onLink(handle, ranges, kRangeBytes, [&](Link& link, uint8_t slave) {
        return writeMultipleRegisters(link, slave, management::address(management::kAdRanges),
                                      management::kAdRangesCount, ranges);
    });
}

int QX_WriteAnalogOutputs(QX_HANDLE handle, int firstChannel, int channelCount, int reserved1, int reserved2,
                          const unsigned char* codes)
{
    if (firstChannel < 0 || channelCount < 1 || channelCount > kMaxWriteRegisters ||
        firstChannel + channelCount > 65536 || reserved1 != 0 || reserved2 != 0)
        return CORVEX_ERROR_ARGUMENT;
    // Each channel takes two bytes of codes, so writing 3 channels needs 6 bytes and returns 6.
    return onLink(handle, codes, 2 * channelCount, [&](Link& link, uint8_t slave) {
        return writeMultipleRegisters(link, slave, static_cast<uint16_t>(firstChannel),
                                      static_cast<uint16_t>(channelCount), codes);
    });
}
