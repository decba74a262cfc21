// The port a firmware updater reaches a module's address on (502 or 4030), beside a Modbus
// TCP endpoint: one updater at a time, its frames handed to the endpoint's module at the
// unit its start frame names, answered frame by frame as the module answers.
#pragma once

#include "listener.h"
#include "transport.h"

#include <velkorsim_firmware/firmware_receiver.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkorsim {

class FirmwareEndpoint final : public Transport {
public:
    // `modules`: the Modbus TCP endpoint whose modules take the firmware.
    static Result<std::unique_ptr<FirmwareEndpoint>> open(TransportId id, Dispatcher& dispatcher, TransportId modules,
                                                          const std::string& address, uint16_t port);
    ~FirmwareEndpoint() override;

    void addPollFds(std::vector<pollfd>& fds) const override;
    void onReady(const pollfd& fd, Clock::time_point now) override;
    std::optional<Clock::time_point> nextDeadline() const override { return m_acceptor.resumesAt(); }
    void onTime(Clock::time_point now) override { m_acceptor.onTime(now); }

private:
    FirmwareEndpoint(TransportId id, Dispatcher& dispatcher, TransportId modules, int listener);
    void take(std::span<const uint8_t> bytes);
    void closeConnection();

    TransportId m_modules;
    Acceptor m_acceptor;
    int m_connection = -1;
    std::vector<uint8_t> m_beforeStart;  // bytes of a start frame not yet whole
    struct Transfer {
        std::optional<ModuleId> module;
        firmware::TransferSink sink;
    };
    std::optional<Transfer> m_transfer;
};

} // namespace velkorsim
