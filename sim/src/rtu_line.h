// A multi-drop RS-485 line on a pseudo-terminal. The client opens the slave side; the
// simulator reads requests from the master side and answers for every module on the line.
#pragma once

#include "outbox.h"
#include "transport.h"

#include <memory>
#include <string>

namespace velkorsim {

class RtuLine final : public Transport {
public:
    static Result<std::unique_ptr<RtuLine>> open(TransportId id, Dispatcher& dispatcher);
    ~RtuLine() override;

    const std::string& path() const { return m_path; }

    // Another node's port on the line: it hears the client's requests and the modules'
    // replies as they go out. What is written to it is not heard by the line.
    Result<std::string> addListeningPort();
    // Replies take the time the line's rate gives them, character after character.
    void setWireTime(bool on) { m_wireTime = on; }
    // The modules hear the client whatever rate it set, as behind a converter.
    void setAnyRate(bool on) { m_anyRate = on; }

    void addPollFds(std::vector<pollfd>& fds) const override;
    void onReady(const pollfd& fd, Clock::time_point now) override;
    std::optional<Clock::time_point> nextDeadline() const override;
    void onTime(Clock::time_point now) override;

private:
    RtuLine(TransportId id, Dispatcher& dispatcher, int master, int slaveKeeper, int openWatch,
            std::string path);

    // Who hears the client's rate and parity as it set them on its side.
    Hearing clientHearing() const;
    // The rate the client set, 0 when it cannot be read.
    uint32_t clientRate() const;
    Clock::duration silenceGap() const;
    void overhear(std::span<const uint8_t> bytes);
    void takeFrames(Clock::time_point now, bool silent);
    void serve(std::span<const uint8_t> frame, Clock::time_point now);
    // Hands the input to a firmware transfer under way or starting; false when it is Modbus.
    bool takeFirmware();
    void endFirmwareTransfer();
    void countClients();
    // Takes the opens and closes not yet counted first: a client's first request may be read
    // before the watch reports that it opened the line.
    bool listened();

    int m_master;
    // Held open so that the master never reports a hang-up while no client has the line open.
    int m_slaveKeeper;
    // Opens and closes of the slave side, so that replies nobody's port was open for are
    // lost as on a real line, instead of greeting the next client that opens it.
    int m_openWatch;
    std::optional<int> m_clients = 0;  // unknown after the watch missed events
    std::string m_path;
    std::vector<uint8_t> m_input;
    Clock::time_point m_lastByte{};
    Outbox m_outbox{false};
    bool m_wireTime = false;
    bool m_anyRate = false;

    // The pty pairs of listening ports: the simulator writes to the master, the listener
    // reads the slave side; the keeper holds the slave open while nobody listens.
    struct ListeningPort {
        int master;
        int keeper;
    };
    std::vector<ListeningPort> m_listeningPorts;

    // The firmware updater's frames, from a start frame to the end frame, go to the module
    // addressed; with none at that unit they are lost, as on a line without it.
    struct FirmwareTransfer {
        std::optional<ModuleId> module;
        firmware::TransferSink sink;
    };
    std::optional<FirmwareTransfer> m_firmware;
};

} // namespace velkorsim
