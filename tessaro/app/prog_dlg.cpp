/*
 * Fills a progress bar in 256 steps of 48 ms by default, about 12.3 seconds, then closes itself as
 * accepted.
 */
#include "prog_dlg.h"

#include <ui/pause.h>

#include <QProgressBar>
#include <QTimer>

namespace {

constexpr ui::ControlSpec kProgressControls[] = {
    {CProgDlg::kProgressBarId, ui::ControlKind::ProgressBar, "", 4, 4, 171, 10},
};
constexpr ui::DialogTemplate kProgressDialog{"Broadcasting Communication Settings", 179, 17,
                                             kProgressControls};

} // namespace

CProgDlg::CProgDlg(QWidget* parent, std::chrono::milliseconds step)
    : ui::Dialog(kProgressDialog, parent), m_step(step)
{
    auto* bar = control<QProgressBar>(kProgressBarId);
    bar->setRange(0, kSteps);
    bar->setValue(0);
}

void CProgDlg::showEvent(QShowEvent* event)
{
    ui::Dialog::showEvent(event);
    // Started from the event loop, so the window is on screen before the wait begins.
    QTimer::singleShot(1, this, &CProgDlg::runPause);
}

// Before the pause has begun this starts it; during the pause m_started makes the call return at
// once, so the dialog stays open.
void CProgDlg::reject() { runPause(); }

void CProgDlg::runPause()
{
    if (m_started)
        return;
    // Set before the loop, so that the timer and Escape cannot start a second pause between them.
    m_started = true;
    auto* bar = control<QProgressBar>(kProgressBarId);
    for (int step = 1; step <= kSteps; ++step) {
        bar->setValue(step);
        ui::pauseWithRepaint(m_step);
    }
    accept();
}
