// The clock of a page that polls its module. A poll starts no sooner than a period after the
// last one ended and never while one is in flight, so a module that does not answer slows
// the polls down instead of piling them up behind it. A page that is hidden or disabled
// (another tab selected) makes no traffic: its ticks pass without a poll.
//
// A poll may end on the link's thread (finisher()), so that a poll that finds nothing new
// needs no call back to the window's thread: an idle page then wakes once a period, for
// its tick, and not again for each result.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QWidget;

class PollTimer : public QObject {
    Q_OBJECT
public:
    // `poll` posts one poll and gives true, or gives false when it has nothing to read; a
    // poll it posted ends with pollDone() on this thread or with a finisher on any thread.
    PollTimer(QWidget& page, std::chrono::milliseconds period, std::function<bool()> poll);

    void pollDone();
    // Ends the poll in flight when called, from any thread; it may outlive the timer.
    std::function<void()> finisher() const;
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Progress {
        std::atomic<bool> inFlight{false};
        std::atomic<Clock::rep> endedAt{0};  // of the last poll, in ticks since the clock's epoch
        void end();
    };

    void OnTick();

    QWidget& m_page;
    QTimer m_timer;
    std::chrono::milliseconds m_period;
    std::function<bool()> m_poll;
    std::shared_ptr<Progress> m_progress = std::make_shared<Progress>();
};
