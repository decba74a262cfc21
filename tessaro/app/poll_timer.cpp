#include "poll_timer.h"

#include <QWidget>

void PollTimer::Progress::end()
{
    endedAt.store(Clock::now().time_since_epoch().count());
    inFlight.store(false);
}

PollTimer::PollTimer(QWidget& page, std::chrono::milliseconds period, std::function<bool()> poll)
    : QObject(&page), m_page(page), m_period(period), m_poll(std::move(poll))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PollTimer::OnTick);
    m_timer.start(m_period);
}

void PollTimer::OnTick()
{
    if (!m_progress->inFlight.load()) {
        const Clock::time_point endedAt{Clock::duration(m_progress->endedAt.load())};
        const auto sinceLastPoll = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - endedAt);
        // Within the 5 % a coarse timer may fire early anyway: a quick poll ends just after it
        // starts, and its next tick must not wait the remaining moment with a wake-up of its own.
        if (sinceLastPoll < m_period - m_period / 20) {
            m_timer.start(m_period - sinceLastPoll);
            return;
        }
        if (m_page.isVisible() && m_page.isEnabled()) {
            // Marked first: the poll may end on the link's thread before m_poll returns.
            m_progress->inFlight.store(true);
            if (!m_poll())
                m_progress->inFlight.store(false);
        }
    }
    m_timer.start(m_period);
}

void PollTimer::pollDone() { m_progress->end(); }

std::function<void()> PollTimer::finisher() const
{
    return [progress = m_progress] { progress->end(); };
}

void PollTimer::stop() { m_timer.stop(); }
