// Ties the Trend window to the module session: each module read on the link adds its points
// to the window's chooser, the window's choice goes to the rider on the session's polls, and
// the window's status line says when no poll brings samples.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class CTrendWindow;
class ModuleSession;
class TrendRider;

class TrendFeed : public QObject {
    Q_OBJECT
public:
    // How long without a poll before the window says nothing is polled.
    static constexpr std::chrono::milliseconds kQuietAfter{2000};

    // Lives as long as `window`, whose child it becomes; takes the rider off the session's
    // polls when it goes.
    TrendFeed(CTrendWindow& window, ModuleSession& session);
    ~TrendFeed() override;

private:
    void OnModuleChanged();
    void OnChoiceChanged();
    void OnRide();
    void showQuiet();

    CTrendWindow& m_window;
    ModuleSession& m_session;
    std::shared_ptr<TrendRider> m_rider;
    QTimer m_quiet;
};
