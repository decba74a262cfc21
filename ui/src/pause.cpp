#include "ui/pause.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>

namespace ui {

namespace {
// Short enough that a repaint never waits noticeably, long enough not to spin.
constexpr std::chrono::milliseconds kSlice(10);
} // namespace

void pauseWithRepaint(std::chrono::milliseconds duration)
{
    const QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        QThread::msleep(static_cast<unsigned long>(std::min(left, kSlice).count()));
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace ui
