// The pause after a broadcast over TCP: the modules need about twelve seconds to take new
// line settings before a connection reaches them again. A progress bar shows the wait; it
// cannot be cut short.
#pragma once

#include <ui/dialog.h>

#include <chrono>

class CProgDlg : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kSteps = 256;
    static constexpr std::chrono::milliseconds kStep{48};
    static constexpr int kProgressBarId = 1067;

    explicit CProgDlg(QWidget* parent, std::chrono::milliseconds step = kStep);

    // Escape waits out the pause like the end of it does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runPause();

    std::chrono::milliseconds m_step;
    bool m_started = false;
};
