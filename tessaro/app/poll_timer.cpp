#include "poll_timer.h"

#include <QWidget>

PollTimer::PollTimer(QWidget& page, std::chrono::milliseconds period, std::function<bool()> poll)
    : QObject(&page), m_page(page), m_poll(std::move(poll))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, &PollTimer::OnTick);
    m_timer.start();
}

void PollTimer::OnTick()
{
    if (m_page.isVisible() && m_page.isEnabled() && m_poll()) {
        m_pollInFlight = true;
        return;
    }
    m_timer.start();
}

void PollTimer::pollDone()
{
    if (!m_pollInFlight)
        return;
    m_pollInFlight = false;
    m_timer.start();
}

void PollTimer::stop()
{
    m_timer.stop();
    m_pollInFlight = false;
}
