// The modules of every transport, who answers a request, the faults that shape the answer,
// and the record of what was served. Transports hand it unit and PDU, and send what it says.
#pragma once

#include "module.h"

#include <velkorsim_firmware/firmware_receiver.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace velkorsim {

// Which modules of a line hear a request: those at the client's rate whose parity is one
// the client's termios can stand for.
struct Hearing {
    int baudCode = 0;  // 0: a rate no module can be set to
    bool anyRate = false;
    std::array<bool, 3> parityCodes{};

    bool hears(LineSettings module) const
    {
        return (anyRate || module.baudCode == baudCode) && module.parityCode >= 0 && module.parityCode < 3 &&
               parityCodes[module.parityCode];
    }
};

struct Answer {
    enum class Kind { Silent, Reply, DropConnection };
    Kind kind = Kind::Silent;
    uint8_t unit = 0;
    std::vector<uint8_t> pdu;
    bool damageChecksum = false;
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds byteGap{0};  // zero: the reply goes out in one piece
    // The module whose new slave ID or line settings wait for this reply to go.
    std::optional<ModuleId> settleAfterSending;
};

class Dispatcher {
public:
    Result<ModuleId> add(TransportId transport, Module module);
    void removeTransport(TransportId transport);

    Module* find(ModuleId id);
    const Module* find(ModuleId id) const;
    std::vector<ModuleSummary> summaries() const;

    // heardAt: who hears on a line; empty on TCP, where every module hears and a missing
    // unit is answered as a gateway does.
    Answer route(TransportId transport, uint8_t unit, std::span<const uint8_t> pdu,
                 std::optional<Hearing> heardAt);
    void settle(ModuleId id);

    // The newest kKeptRequests requests, oldest first; `dropped` counts the older ones let go
    // since the record was last cleared.
    const std::deque<ServedRequest>& record() const { return m_record; }
    uint64_t dropped() const { return m_dropped; }
    void clearRecord();

    // The module of `transport` at `unit` that hears a line as `heardAt` says.
    std::optional<ModuleId> moduleAt(TransportId transport, uint8_t unit, std::optional<Hearing> heardAt) const;

    // A firmware transfer a module received, kept as its latest and told to the listener.
    void recordFirmware(ModuleId id, firmware::ReceivedTransfer transfer);
    const firmware::ReceivedTransfer* firmwareOf(ModuleId id) const;
    void setFirmwareListener(FirmwareListener listener) { m_firmwareListener = std::move(listener); }

private:
    struct Placed {
        TransportId transport;
        Module module;
    };

    Answer broadcast(TransportId transport, ServedRequest request, std::span<const uint8_t> pdu,
                     std::optional<Hearing> heardAt);
    // The fault this request meets, counting down a fault that waits or passes.
    static Fault takeFault(Module& module);
    void keep(ServedRequest request);

    std::map<ModuleId, Placed> m_modules;
    int m_nextId = 1;
    std::deque<ServedRequest> m_record;
    uint64_t m_dropped = 0;
    std::map<ModuleId, firmware::ReceivedTransfer> m_firmware;
    FirmwareListener m_firmwareListener;
};

} // namespace velkorsim
