/*
 * Shows a window and ends the whole process at its first paint event, after printing the resident
 * memory, so a caller of reportFirstPaint never gets control back.
 */
#include "first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value)
            return value;
        // Skips the rest of the line, so the next word read is again a key.
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

namespace {

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            std::printf("painted rss_kb=%ld\n", residentKilobytes());
            // _Exit does not flush stdio buffers, so the line would be lost in a pipe.
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

} // namespace

void reportFirstPaint(QWidget& window)
{
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    QApplication::exec();
    std::fprintf(stderr, "the window was never painted\n");
    std::_Exit(1);
}
