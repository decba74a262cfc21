// The clock of a page that polls its module. A tick comes a period after the last poll's
// result is back, never while a poll is in flight, so a module that does not answer slows
// the polls down instead of piling them up behind it. A page that is hidden or disabled
// (another tab selected) makes no traffic: its ticks pass without a poll.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

class PollTimer : public QObject {
    Q_OBJECT
public:
    // `poll` posts one poll and gives true, or gives false when it has nothing to read; a
    // poll it posted ends with pollDone() from the poll's result.
    PollTimer(QWidget& page, std::chrono::milliseconds period, std::function<bool()> poll);

    void pollDone();
    void stop();

private:
    void OnTick();

    QWidget& m_page;
    QTimer m_timer;
    std::function<bool()> m_poll;
    bool m_pollInFlight = false;
};
