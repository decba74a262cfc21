/*
 * Runs the receiving side on one background thread: it polls a stop event and the transport's
 * descriptors, and lets the transport read and hand bytes back through take, frame reader and
 * transfer record. The verdict on a data frame then goes to the transport's answer, still under
 * the mutex that waitUntilIdle also takes. A transport calls start once its descriptors are open
 * and stop before it closes them.
 */
#include "receiver_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace velkorsim::firmware {

ReceiverLoop::ReceiverLoop(const ReceiverSettings& settings)
    : settings_(settings), record_(settings.unitAddress) {
    stopSignal_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopSignal_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    reader_.onFault = [this](const std::string& reason) { record_.addFault(reason); };
    reader_.onFrame = [this](const WireFrame& frame) {
        const FrameVerdict verdict = record_.take(frame, lineFault());
        if (verdict == FrameVerdict::DataAccepted || verdict == FrameVerdict::DataRefused) {
            // The record has already counted this frame, accepted or refused, so the first data
            // frame gives index 1 - 1 = 0.
            answer(verdict, record_.transfer().dataFrames - 1);
        }
    };
}

ReceiverLoop::~ReceiverLoop() {
    // Returns at once if the transport already stopped the thread or its constructor threw before
    // start.
    stop();
    close(stopSignal_);
}

void ReceiverLoop::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    // The event is not read back, so it stays readable and a stop sent while serve runs is seen at
    // the next poll.
    [[maybe_unused]] const auto written = write(stopSignal_, &one, sizeof one);
    thread_.join();
}

void ReceiverLoop::start() { thread_ = std::thread([this] { run(); }); }

void ReceiverLoop::take(std::span<const std::uint8_t> bytes) { reader_.feed(bytes); }

void ReceiverLoop::run() {
    for (;;) {
        std::vector<pollfd> waits{{stopSignal_, POLLIN, 0}};
        {
            const std::lock_guard lock(mutex_);
            for (const int descriptor : watchedDescriptors()) waits.push_back({descriptor, POLLIN, 0});
        }
        // Polls without the lock, so waitUntilIdle can get in while the line is silent.
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[0].revents != 0) return;
        const std::lock_guard lock(mutex_);
        for (std::size_t i = 1; i < waits.size(); ++i) {
            if (waits[i].revents != 0) serve(waits[i].fd);
        }
    }
}

ReceivedTransfer ReceiverLoop::waitUntilIdle(std::chrono::milliseconds timeout) {
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + timeout;
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            // The result is copied under the same lock as the idle check, so no frame can change
            // it in between.
            if (idle(started)) return record_.transfer();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("firmware receiver on " + linePath() + " still busy after " +
                                     std::to_string(timeout.count()) + " ms");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace velkorsim::firmware
