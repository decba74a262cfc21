// One serial line of the gateway on a thread of its own: it opens the port (and opens it
// again after it is lost), carries one request at a time with the library's time bounds,
// and hands each outcome back to the network thread, which it wakes through an eventfd.
// The line's own thread is the only one that blocks on the line, so a silent module never
// holds up the clients of other lines or the network.
#pragma once

#include "config.h"

#include <corvex/rtu_port.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gateway {

struct LineJob {
    uint64_t client = 0;
    uint16_t transaction = 0;
    uint8_t unit = 0;
    std::vector<uint8_t> pdu;
};

struct LineOutcome {
    LineJob job;
    int result = 0;               // as RtuPort::exchange gives it
    std::vector<uint8_t> reply;   // the reply PDU for 0 and CORVEX_ERROR_EXCEPTION
};

enum class LineState { Opening, Open, Gone, Released };

const char* lineStateName(LineState state);

class LineWorker {
public:
    // wake: an eventfd the worker adds 1 to whenever it has news for the network thread.
    LineWorker(LineConfig config, int wake);
    ~LineWorker();
    LineWorker(const LineWorker&) = delete;
    LineWorker& operator=(const LineWorker&) = delete;

    const LineConfig& config() const { return m_config; }

    // Only while state() is Open and no job is in hand; an outcome always follows.
    void hand(LineJob job);
    std::vector<LineOutcome> takeOutcomes();

    // Closes the port after the exchange under way, and keeps it closed until take().
    void release();
    void take();

    LineState state() const;
    // Why the port could not be opened or was lost; empty otherwise.
    std::string stateReason() const;
    std::chrono::steady_clock::duration busyTime() const;

    // Frames on the line, collected only while someone watches.
    void setWatched(bool watched) { m_watched = watched; }
    std::vector<corvex::BusRecord> takeFrames();

private:
    void run();
    void openPort(std::unique_lock<std::mutex>& lock);
    void carry(LineJob job, std::unique_lock<std::mutex>& lock);
    void notify();

    const LineConfig m_config;
    const int m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_released = false;
    LineState m_state = LineState::Opening;
    std::string m_reason;
    std::optional<LineJob> m_job;
    std::vector<LineOutcome> m_outcomes;
    std::chrono::steady_clock::duration m_busy{};
    std::atomic<bool> m_watched{false};
    std::vector<corvex::BusRecord> m_frames;
    // Touched by the worker's thread alone.
    std::unique_ptr<corvex::RtuPort> m_port;
    std::thread m_thread;
};

} // namespace gateway
