/*
 * Runs one serial port on a worker thread that the network thread steers through flags and a
 * single job slot, both under m_mutex. The setters change a value and wake run(), which closes the
 * port, opens it or carries the job. Results go back through members under the same mutex, with a
 * write to the eventfd to say so. The mutex is let go while the port opens or exchanges, so the
 * network thread's calls don't wait on the line.
 */
#include "line_worker.h"

#include <corvex/corvex_errors.h>
#include <portlock/port_lock.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include <utility>

namespace gateway {
namespace {

// How soon a port that is missing or held by another program is tried again.
constexpr auto kReopenInterval = std::chrono::seconds(1);
// A watcher that does not read loses the oldest frames rather than growing the daemon.
constexpr size_t kKeptFrames = 4096;

} // namespace

const char* lineStateName(LineState state)
{
    switch (state) {
    case LineState::Opening: return "opening";
    case LineState::Open: return "open";
    case LineState::Gone: return "gone";
    case LineState::Released: return "released";
    }
    return "unknown";
}

LineWorker::LineWorker(LineConfig config, int wake) : m_config(std::move(config)), m_wake(wake)
{
    m_thread = std::thread([this] { run(); });
}

LineWorker::~LineWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void LineWorker::hand(LineJob job)
{
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(job);
    }
    m_changed.notify_all();
}

std::vector<LineOutcome> LineWorker::takeOutcomes()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_outcomes, {});
}

void LineWorker::release()
{
    {
        std::lock_guard lock(m_mutex);
        // state() turns to Released when the worker has closed the port, which waits for an
        // exchange under way.
        m_released = true;
    }
    m_changed.notify_all();
}

void LineWorker::take()
{
    {
        std::lock_guard lock(m_mutex);
        // state() stays Released until openPort() has made its first try.
        m_released = false;
    }
    m_changed.notify_all();
}

LineState LineWorker::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::string LineWorker::stateReason() const
{
    std::lock_guard lock(m_mutex);
    return m_reason;
}

std::chrono::steady_clock::duration LineWorker::busyTime() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

std::vector<corvex::BusRecord> LineWorker::takeFrames()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_frames, {});
}

void LineWorker::notify()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

void LineWorker::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // The state check makes this happen once per release, not on every pass. It comes before
        // the job, so a job still waiting at that point ends with CORVEX_ERROR_LINK from carry().
        if (m_released && m_state != LineState::Released) {
            m_port.reset();
            m_state = LineState::Released;
            m_reason.clear();
            notify();
        }
        if (!m_released && !m_port)
            openPort(lock);
        if (m_job) {
            carry(*std::exchange(m_job, std::nullopt), lock);
            // carry() may have let go of the lock, so the flags and the job slot are looked at
            // again before any wait.
            continue;
        }
        if (m_port || m_released)
            m_changed.wait(lock);
        else
            m_changed.wait_for(lock, kReopenInterval);
    }
    m_port.reset();
}

void LineWorker::openPort(std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    int error = 0;
    std::unique_ptr<corvex::RtuPort> port =
        corvex::RtuPort::open(m_config.device, {.rate = m_config.rate, .parity = m_config.parity}, error);
    // Saved before the calls below can change errno.
    const int openErrno = errno;
    std::string reason;
    if (!port)
        // A port that would not open says why (missing, permission, held); one held by another
        // program of the suite names it.
        reason = error == CORVEX_ERROR_OPEN ? portlock::openFailureReason(m_config.device, openErrno)
                                            : corvex_strerror(error);
    if (port)
        port->setObserver([this](const corvex::BusRecord& record) {
            if (!m_watched)
                return;
            std::lock_guard frameLock(m_mutex);
            if (m_frames.size() < kKeptFrames)
                m_frames.push_back(record);
            notify();
        });
    lock.lock();
    m_port = std::move(port);
    const LineState state = m_port ? LineState::Open : LineState::Gone;
    // A port missing for a minute is tried about 60 times, but the network thread is woken only
    // when the state or the reason differs from the last one.
    if (state != m_state || reason != m_reason) {
        m_state = state;
        m_reason = reason;
        notify();
    }
}

void LineWorker::carry(LineJob job, std::unique_lock<std::mutex>& lock)
{
    // The link error stands as the result when there is no port, so the job still gets its
    // outcome.
    LineOutcome outcome{std::move(job), CORVEX_ERROR_LINK, {}};
    if (m_port) {
        // The observer locks m_mutex itself, and a std::mutex can't be locked twice by one thread.
        lock.unlock();
        const auto started = std::chrono::steady_clock::now();
        outcome.result = m_port->exchange(outcome.job.unit, outcome.job.pdu, outcome.reply);
        const auto took = std::chrono::steady_clock::now() - started;
        lock.lock();
        m_busy += took;
        // A port that failed under the exchange is an adapter pulled or a line taken away:
        // it is opened again from scratch.
        if (outcome.result == CORVEX_ERROR_LINK) {
            m_port.reset();
            m_state = LineState::Gone;
            m_reason = corvex_strerror(outcome.result);
        }
    }
    // Queued under the same lock as the state change, so whoever sees the line turn to Gone here
    // can already fetch the outcome.
    m_outcomes.push_back(std::move(outcome));
    notify();
}

} // namespace gateway
