#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "frame_reader.h"
#include "transfer_record.h"
#include "velkorsim_firmware/firmware_receiver.h"

namespace velkorsim::firmware {

// The part every transport shares: a thread that waits on the transport's descriptors
// and a stop signal, the frame checks, and the wait for idleness. A transport says which
// descriptors to watch, how to serve them and when it has taken in all it was sent.
class ReceiverLoop : public FirmwareReceiver {
public:
    ReceivedTransfer waitUntilIdle(std::chrono::milliseconds timeout) override;
    ~ReceiverLoop() override;

protected:
    explicit ReceiverLoop(const ReceiverSettings& settings);

    // Starts the thread; called by a transport once its descriptors are open.
    void start();
    // Ends the thread; every transport calls it first in its destructor, so the thread
    // never calls into a transport that is being torn down.
    void stop();

    // Descriptors to wait on for input; called with the lock held.
    virtual std::vector<int> watchedDescriptors() const = 0;
    // One descriptor is readable; called with the lock held.
    virtual void serve(int descriptor) = 0;
    // Everything the peer sent before `waitStarted` has been taken in; called with the lock held.
    virtual bool idle(std::chrono::steady_clock::time_point waitStarted) const = 0;
    // Why the line was wrong for the frames that just arrived, if it was.
    virtual std::optional<std::string> lineFault() const { return std::nullopt; }
    // The module's answer to a data frame that passed or failed its checks.
    virtual void answer(FrameVerdict verdict, std::size_t dataFrameIndex) = 0;

    // Feeds received bytes through the frame checks; called with the lock held.
    void take(std::span<const std::uint8_t> bytes);

    const ReceiverSettings settings_;

private:
    void run();

    std::mutex mutex_;
    FrameReader reader_;
    TransferRecord record_;
    int stopSignal_ = -1;
    std::thread thread_;
};

}  // namespace velkorsim::firmware
