#include "beside_window.h"

#include "ui/wait_cursor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <thread>

namespace ethconfig {

namespace {
// Short enough that a repaint never waits noticeably, long enough not to spin.
constexpr unsigned long kSliceMs = 10;
} // namespace

void runBesideWindow(const std::function<void()>& work)
{
    ui::WaitCursor busy;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(kSliceMs);
    }
    worker.join();
}

} // namespace ethconfig
