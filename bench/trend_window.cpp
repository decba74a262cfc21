// What the Trend window costs when it shows a lot: 8 points polled back to back for an
// hour, as fast as a quick line answers (a poll every 28.8 ms, 10^6 samples in all), drawn
// whole. A frame (decimating every point to the chart's columns, then painting) is timed
// against a frame of the same chart with no samples; the resident memory after an hour is
// compared with that after three, which the buffers' fixed size must keep the same.
//
//   trend_window   prints "frame empty=<s> full=<s> samples=<n>" (seconds a frame, the
//                  median of several) and "memory hour_kb=<kb> three_hours_kb=<kb>"
#include "first_paint.h"

#include "trend_window.h"

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QKeyEvent>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPoints = 8;
constexpr int kPollsAnHour = 125'000;
constexpr double kPollMs = 3'600'000.0 / kPollsAnHour;
constexpr int kFrames = 15;

std::vector<tessaro::TrendPoint> points()
{
    std::vector<tessaro::TrendPoint> made;
    for (int channel = 1; channel <= kPoints; ++channel)
        made.push_back({{"127.0.0.1:502", 1, 470, "ad" + std::to_string(channel)}, channel % 2 ? "V" : "mA", false});
    return made;
}

// A noisy ramp for each point, an hour long from `start`.
void pollAnHour(CTrendWindow& window, const std::vector<tessaro::TrendPoint>& chosen, double start, int& poll)
{
    std::vector<TrendPointSample> samples;
    samples.reserve(chosen.size());
    for (int end = poll + kPollsAnHour; poll < end; ++poll) {
        samples.clear();
        const double time = start + poll * kPollMs;
        for (size_t index = 0; index < chosen.size(); ++index)
            samples.push_back({chosen[index].key, {time, (poll % 10'000) * 0.001 + std::sin(poll * 0.37 + index) + index}});
        window.addSamples(samples);
    }
}

double secondsAFrame(CTrendWindow& window)
{
    std::vector<double> frames;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto begin = Clock::now();
        window.redraw();
        const QPixmap painted = window.chartView()->grab();
        frames.push_back(std::chrono::duration<double>(Clock::now() - begin).count());
        if (painted.isNull())
            std::fprintf(stderr, "trend_window: nothing was painted\n");
    }
    std::sort(frames.begin(), frames.end());
    return frames[frames.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    CTrendWindow window(nullptr);
    window.resize(1280, 720);
    window.show();
    const std::vector<tessaro::TrendPoint> chosen = points();
    window.offerPoints(chosen);
    for (const tessaro::TrendPoint& point : chosen)
        window.choosePoint(point.key, true);
    // The whole hour on the chart: the first minute's span doubled six times.
    window.chartView()->setFocus();
    for (int step = 0; step < 6; ++step) {
        QKeyEvent zoomOut(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
        QApplication::sendEvent(window.chartView(), &zoomOut);
    }
    QApplication::processEvents();
    const double empty = secondsAFrame(window);

    const double start = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
    int poll = 0;
    pollAnHour(window, chosen, start, poll);
    const double full = secondsAFrame(window);
    const long hour = residentKilobytes();
    pollAnHour(window, chosen, start, poll);
    pollAnHour(window, chosen, start, poll);
    window.redraw();
    const long threeHours = residentKilobytes();

    std::printf("frame empty=%.6f full=%.6f samples=%d\n", empty, full, kPoints * kPollsAnHour);
    std::printf("memory hour_kb=%ld three_hours_kb=%ld\n", hour, threeHours);
    return 0;
}
