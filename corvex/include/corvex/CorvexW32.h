// The link object: one open connection to a Modbus RTU line, a Modbus TCP module
// or a USB acquisition device, and the operations on the modules behind it.
//
//   CCorvexW32 link;
//   char where[] = "varnholt_rtu://ttyUSB0";
//   if (link.Open(where) == 0) {
//       unsigned char inputs[2] = {};
//       int n = link.Read(1, DISCRETE_INPUTS, 1, 16, inputs);  // 16, or a corvex_error
//   }
//
// Connection strings: "varnholt_rtu://" followed by a port ("COM3" is /dev/ttyS2, a bare
// name such as "ttyUSB0" is /dev/ttyUSB0, a path is used as is); "varnholt_tcp://" followed
// by a dotted IPv4 address and optionally ":port" (502 by default).
//
// Results: Read and Write give the number of items moved, Ioctl the number of record bytes
// moved; a request to slave 0 is a broadcast that no module answers, and gives 0 once sent.
// Failures are negative (corvex_errors.h). Open gives 0 when the link is open.
// Every exchange is bounded in time: a module that does not answer costs under two seconds
// at 9600 baud and above, and on TCP. On a serial line the call after a failed exchange
// first waits for the line to fall quiet, so that a late reply is never read as its answer
// (docs/protocol.md); polls should run off a window's thread.
//
// One object may be used from several threads: its exchanges (and the QX_ functions on its
// handle) take turns, so a caller waits at most for the exchange in progress.
#pragma once

#include <corvex/bus_record.h>
#include <corvex/corvex_errors.h>
#include <corvex/corvex_types.h>
#include <corvex/qx.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace corvex { class Link; struct LinkAccess; }

class CCorvexW32 {
public:
    CCorvexW32();
    ~CCorvexW32();
    CCorvexW32(const CCorvexW32&) = delete;
    CCorvexW32& operator=(const CCorvexW32&) = delete;

    // Closes any open link first. 0 = open, otherwise a corvex_error.
    int Open(char* connection);
    int Close();

    int Read(uint8_t slave, velkor_type_t type, uint16_t start, uint16_t count, void* buffer);
    int Write(uint8_t slave, velkor_type_t type, uint16_t start, uint16_t count, const void* buffer);
    int Ioctl(uint8_t slave, IOCTL_t code, void* record);

    // Handle for the QX_ functions; they address the slave that this link's last
    // Read, Write or Ioctl addressed (1 before the first).
    QX_HANDLE GetCorvexVersion3Handle();

    // The open serial port's file descriptor, for reading and changing its termios
    // settings (a changed rate takes effect on the link at once); -1 without a serial link.
    int getCommHandle();

    int getVersion(version_s* version);

    // Why the module refused this link's latest Read, Write or Ioctl, when it gave
    // CORVEX_ERROR_EXCEPTION: the Modbus exception code (2, illegal data address, from a
    // device that has no such registers; corvex::exceptionName names them). 0 otherwise.
    int lastExceptionCode();

    // Tells the observer every frame of this link's exchanges, on this link and on those it
    // opens later; an empty observer ends it. It runs inside the exchange (bus_record.h).
    void setObserver(corvex::BusObserver observer);

private:
    friend struct corvex_qx;
    friend struct corvex::LinkAccess;
    std::unique_ptr<corvex::Link> m_link;
    std::unique_ptr<corvex_qx> m_qx;
    uint8_t m_lastSlave = 1;
    corvex::BusObserver m_observer;
    // Recursive because Open closes first and the QX_ functions run inside the lock.
    std::recursive_mutex m_exchange;
};
