// The Trend window: what it keeps of each point, what it draws of an hour of samples, and
// the real window worked with keys, the wheel, drags and clicks on its chart, its value axes,
// its cursor's read-out and its pictures.
#include "trend_axes.h"
#include "trend_window.h"
#include "window_fixture.h"

#include <tessaro/trend_decimation.h>

#include <ui/file_open_service.h>

#include <record/record.h>

#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;
using tessaro::SampleBuffer;
using tessaro::TrendSample;

// Tests the Trend window from the inside out: first the sample buffer and the thinning of samples
// for drawing, then a window fed with computed signals, last one opened from the main window and
// fed by polls of simulated modules. A point is offered, then chosen, then gets samples under its
// key, and redraw() brings them to the chart. The signals are simple functions of the second, so
// an expected value can be worked out from its time. Mouse positions come from columnOf(), which
// turns a time into a column of the chart.
TEST(TrendSamples, AFullBufferDropsTheOldestAndFindsSamplesByTime)
{
    // Six samples go into room for four, so seconds 0 and 1 fall out and index 0 is second 2.
    SampleBuffer samples(4);
    for (int second = 0; second < 6; ++second)
        samples.push({second * 1000.0, second * 1.5});
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[0].time, 2000);
    EXPECT_EQ(samples.newest().value, 7.5);
    EXPECT_EQ(samples.firstAtOrAfter(2500), 1u);
    // When no sample is that late the answer is size(), one past the last index, so it can serve
    // as the end of a range.
    EXPECT_EQ(samples.firstAtOrAfter(9000), 4u);
    ASSERT_NE(samples.lastAtOrBefore(3999), nullptr);
    EXPECT_EQ(samples.lastAtOrBefore(3999)->time, 3000);
    EXPECT_EQ(samples.lastAtOrBefore(1999), nullptr);  // dropped
}

TEST(TrendDecimation, EachColumnKeepsItsSmallestAndLargestSample)
{
    constexpr int kSamples = 200'000;
    constexpr int kColumns = 500;
    SampleBuffer samples(kSamples);
    for (int index = 0; index < kSamples; ++index)
        samples.push({index * 10.0, std::sin(index / 5000.0)});
    // One sample in a hundred thousand, far outside the rest.
    SampleBuffer spiked(kSamples);
    // A column covers 400 samples: index 7 falls in column 0 and index 123,457 in column 308. The
    // sine stays within -1 and 1, so each spike is the extreme of its column.
    for (size_t index = 0; index < samples.size(); ++index)
        spiked.push({samples[index].time, index == 123'457 ? 40.0 : index == 7 ? -40.0 : samples[index].value});

    const double from = 0;
    const double to = kSamples * 10.0;
    const std::vector<TrendSample> drawn = tessaro::samplesToDraw(spiked, from, to, kColumns);
    // At most 2002 points for 200,000 samples: four to a column and two more for the neighbours
    // outside the edges.
    EXPECT_LE(drawn.size(), 4u * kColumns + 2);
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end(), [](auto& a, auto& b) { return a.time < b.time; }));
    const double columnWidth = (to - from) / kColumns;
    for (int column = 0; column < kColumns; ++column) {
        // The range stops before the next column's first sample, so a sample on a border counts
        // once: column 1 holds the times 4000 to 7990, indexes 400 to 799.
        const size_t first = spiked.firstAtOrAfter(from + column * columnWidth);
        const size_t end = spiked.firstAtOrAfter(from + (column + 1) * columnWidth);
        double low = INFINITY, high = -INFINITY, drawnLow = INFINITY, drawnHigh = -INFINITY;
        for (size_t index = first; index < end; ++index) {
            low = std::min(low, spiked[index].value);
            high = std::max(high, spiked[index].value);
        }
        for (const TrendSample& sample : drawn)
            if (sample.time >= spiked[first].time && sample.time <= spiked[end - 1].time) {
                drawnLow = std::min(drawnLow, sample.value);
                drawnHigh = std::max(drawnHigh, sample.value);
            }
        // Exact equality demands that samples are picked out and not averaged; a mean would
        // flatten the spikes.
        ASSERT_EQ(drawnLow, low) << "column " << column;
        ASSERT_EQ(drawnHigh, high) << "column " << column;
    }
}

TEST(TrendDecimation, FewSamplesAreDrawnAsTheyAreWithTheirNeighboursOutside)
{
    SampleBuffer samples;
    for (int second = 0; second < 10; ++second)
        samples.push({second * 1000.0, double(second)});
    const std::vector<TrendSample> drawn = tessaro::samplesToDraw(samples, 2500, 5500, 300);
    ASSERT_EQ(drawn.size(), 5u);  // 2 to 6: the line runs on to both edges
    EXPECT_EQ(drawn.front().time, 2000);
    EXPECT_EQ(drawn.back().time, 6000);
}

TEST(TrendDecimation, ADigitalChangeIsAnUprightStep)
{
    // Where the value changes, the old value is repeated at the new time, which makes the line
    // upright: 2000 gets 0 and then 1. The unchanged sample at 1000 gets no extra point, so two
    // changes turn four samples into six.
    const std::vector<TrendSample> steps = tessaro::asSteps({{0, 0}, {1000, 0}, {2000, 1}, {3000, 0}});
    const std::vector<std::pair<double, double>> expected = {{0, 0}, {1000, 0}, {2000, 0}, {2000, 1}, {3000, 1}, {3000, 0}};
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t index = 0; index < steps.size(); ++index) {
        EXPECT_EQ(steps[index].time, expected[index].first);
        EXPECT_EQ(steps[index].value, expected[index].second);
    }
}

// 10 minutes of a voltage, a switch and a current, a sample a second, from a whole minute on.
const double kStart = static_cast<double>(QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch());
constexpr int kSeconds = 600;
// A key is the link, slave, model and point name; the last flag marks a digital point. The keys of
// ad1 and ma1 differ only in the name, so samples mixed up between them would show as wrong
// values.
const tessaro::TrendPoint kVolts{{"/dev/pts/7", 1, 470, "ad1"}, "V", false};
const tessaro::TrendPoint kSwitch{{"/dev/pts/7", 2, 420, "di1"}, "", true};
const tessaro::TrendPoint kCurrent{{"/dev/pts/7", 1, 470, "ma1"}, "mA", false};

double voltsAt(int second) { return second * 0.0125; }  // climbs from 0 V to 7.4875 V
// Off and on for 30 seconds in turn, off first: second 580 gives 580 / 30 = 19, which is odd, so
// on.
bool switchAt(int second) { return (second / 30) % 2 == 1; }
// A sawtooth from 4 to 18.75 that starts again each minute: second 580 is 40 into its minute, so 4
// + 10 = 14.
double milliampsAt(int second) { return 4 + (second % 60) * 0.25; }

// Gives each test a shown window with the three points chosen, ten minutes of samples in it and
// the keyboard focus on its chart.
class TrendChart : public testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        // Once the window is exposed its chart has a real size, from which columns and mouse
        // positions are worked out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.offerPoints({kVolts, kSwitch, kCurrent});
        for (const tessaro::TrendPoint& point : {kVolts, kSwitch, kCurrent})
            window.choosePoint(point.key, true);
        std::vector<TrendPointSample> samples;
        for (int second = 0; second < kSeconds; ++second) {
            const double time = kStart + second * 1000.0;
            samples.push_back({kVolts.key, {time, voltsAt(second)}});
            samples.push_back({kSwitch.key, {time, switchAt(second) ? 1.0 : 0.0}});
            samples.push_back({kCurrent.key, {time, milliampsAt(second)}});
        }
        window.addSamples(samples);
        window.redraw();
        chart().setFocus();
    }

    QChartView& chart() { return *window.chartView(); }
    // A QChartView is a scroll area, so mouse and wheel events go to its viewport, while keys go
    // to the view itself.
    QWidget& plot() { return *window.chartView()->viewport(); }
    QPushButton& pause() { return *window.findChild<QPushButton*>(QStringLiteral("pause")); }
    QPoint at(double time) { return QPoint(window.columnOf(time), plot().height() / 2); }
    void key(int key) { QTest::keyClick(&chart(), static_cast<Qt::Key>(key)); }

    // An offset from kStart, not a time: the last of the 600 samples lies at 599,000 ms.
    static constexpr double kNewest = (kSeconds - 1) * 1000.0;
    CTrendWindow window{nullptr};
};

TEST_F(TrendChart, KeysOnTheChartZoomPanAndFollowTheNewestSamples)
{
    const double newest = kStart + kNewest;
    auto shown = [&] { return std::pair{window.shownTimes().from, window.shownTimes().to}; };
    EXPECT_EQ(shown(), std::pair(newest - 60'000, newest));

    key(Qt::Key_Plus);  // zooms in and keeps following
    EXPECT_EQ(shown(), std::pair(newest - 30'000, newest));
    key(Qt::Key_Left);  // back by a tenth, which pauses
    EXPECT_EQ(shown(), std::pair(newest - 33'000, newest - 3'000));
    EXPECT_TRUE(pause().isChecked());
    key(Qt::Key_Minus);  // zooms out around the middle
    // The middle was newest - 18,000; the doubled span of 60,000 reaches 30,000 to either side of
    // it.
    EXPECT_EQ(shown(), std::pair(newest - 48'000, newest + 12'000));
    window.addSamples({{kVolts.key, {newest + 60'000, 1}}});  // paused: the chart stays
    window.redraw();
    EXPECT_EQ(shown(), std::pair(newest - 48'000, newest + 12'000));
    key(Qt::Key_Home);
    // The sample added while paused is now the newest, so the 60,000 end at it and begin at the
    // old newest.
    EXPECT_EQ(shown(), std::pair(newest, newest + 60'000));
    EXPECT_FALSE(pause().isChecked());

    // Keys in the point list move in the list and leave the chart alone.
    auto* points = window.findChild<QListWidget*>(QStringLiteral("points"));
    points->setFocus();
    QTest::keyClick(points, Qt::Key_Left);
    QTest::keyClick(points, Qt::Key_Minus);
    EXPECT_EQ(shown(), std::pair(newest, newest + 60'000));
}

TEST_F(TrendChart, TheWheelZoomsAroundTheMouseAndADragPans)
{
    // Paused first, so that the shown span is not tied to the newest sample and can change around
    // the mouse.
    QTest::mouseClick(&pause(), Qt::LeftButton);
    const double newest = kStart + kNewest;
    const double under = newest - 15'000;
    const QPoint mouse = at(under);
    // An angle of 120 is one notch of a common wheel; here it takes the span from 60,000 to
    // 48,000, four fifths.
    QWheelEvent wheel(mouse, plot().mapToGlobal(mouse), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot(), &wheel);
    EXPECT_NEAR(window.shownTimes().to - window.shownTimes().from, 48'000, 1);
    EXPECT_NEAR(window.columnOf(under), mouse.x(), 1) << "the time under the mouse moved";

    // Dragged to the right by half the chart: half a span back in time.
    const double before = window.shownTimes().to;
    // Both ends are worked out before the button goes down, since at() depends on the shown times
    // and the drag moves them. 24,000 of 48,000 is half the chart.
    const QPoint start = at(window.shownTimes().from + 12'000);
    const QPoint end = at(window.shownTimes().from + 36'000);
    QTest::mousePress(&plot(), Qt::LeftButton, {}, start);
    QTest::mouseMove(&plot(), (start + end) / 2);
    QTest::mouseMove(&plot(), end);
    QTest::mouseRelease(&plot(), Qt::LeftButton, {}, end);
    EXPECT_NEAR(window.shownTimes().to, before - 24'000, 200);
    EXPECT_FALSE(window.cursorReadout().contains(QLatin1String("ad1"))) << "a drag placed the cursor";
}

TEST_F(TrendChart, EachUnitHasAnAxisScaledToWhatIsShown)
{
    QValueAxis* volts = window.axes().valueAxis(QStringLiteral("V"));
    QValueAxis* milliamps = window.axes().valueAxis(QStringLiteral("mA"));
    QValueAxis* digital = window.axes().valueAxis(TrendAxes::kDigitalTitle);
    ASSERT_TRUE(volts && milliamps && digital);
    // The last minute: 6.75 V to 7.4875 V, 4 mA to 18.75 mA.
    EXPECT_LE(volts->min(), voltsAt(kSeconds - 61));
    // With second 599 as the newest, the minute starts at second 539, which is 6.7375 V.
    EXPECT_GE(volts->max(), voltsAt(kSeconds - 1));
    // An axis over the whole ten minutes would have to reach down to 0, where the voltage begins.
    EXPECT_GT(volts->min(), 5.0) << "the axis is not scaled to the minute shown";
    EXPECT_LE(milliamps->min(), 4);
    EXPECT_GE(milliamps->max(), 18.75);
    EXPECT_LT(digital->min(), 0);
    EXPECT_GT(digital->max(), 1);
    EXPECT_EQ(window.line(kSwitch.key)->attachedAxes().size(), 2);

    // The whole ten minutes, zoomed out.
    key(Qt::Key_Minus);
    key(Qt::Key_Minus);
    key(Qt::Key_Minus);
    key(Qt::Key_Minus);
    // Four doublings turn the minute into 960 seconds, more than the 600 sampled, so the 0 V of
    // the start is in view.
    EXPECT_LE(volts->min(), 0);

    // The last point of a unit takes its axis with it.
    auto* points = window.findChild<QListWidget*>(QStringLiteral("points"));
    // The list keeps the order in which the points were offered, so row 2 is ma1, the one point in
    // mA.
    points->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(window.axes().valueAxis(QStringLiteral("mA")), nullptr);
    EXPECT_EQ(window.line(kCurrent.key), nullptr);
    EXPECT_EQ(window.chosenPoints(), (std::vector<tessaro::TrendPointKey>{kVolts.key, kSwitch.key}));
    EXPECT_EQ(window.samples(kCurrent.key)->size(), size_t{kSeconds}) << "a dropped point lost its samples";
}

// Run under a German locale as well: the read-out's numbers keep their point.
TEST_F(TrendChart, TrendReadoutAClickReadsEachPointAtThatTime)
{
    QTest::mouseClick(&pause(), Qt::LeftButton);
    const int second = kSeconds - 20;  // 7.25 V, on, 14 mA
    // Aimed 300 ms past the sample, so that a position rounded to a pixel still falls between
    // seconds 580 and 581 and the reading is the sample before it.
    QTest::mouseClick(&plot(), Qt::LeftButton, {}, at(kStart + second * 1000.0 + 300));
    const QString readout = window.cursorReadout();
    // 580 seconds after 10:00 is 10:09:40. The milliseconds are left open, as they depend on how
    // much time a pixel stands for.
    EXPECT_TRUE(readout.startsWith(QLatin1String("10:09:40."))) << readout.toStdString();
    EXPECT_TRUE(readout.contains(QLatin1String("ad1 (470, slave 1) 7.25 V"))) << readout.toStdString();
    EXPECT_TRUE(readout.contains(QLatin1String("di1 (420, slave 2) on"))) << readout.toStdString();
    EXPECT_TRUE(readout.contains(QLatin1String("ma1 (470, slave 1) 14 mA"))) << readout.toStdString();
}

TEST_F(TrendChart, SavesItsPictureAsPngOrSvgAndSaysWhenItCannot)
{
    QTemporaryDir folder;
    ui::FileOpenScript files;
    ui::MessageRecorder messages;
    auto* save = window.findChild<QPushButton*>(QStringLiteral("savePicture"));
    // The choices are used up in this order, one for each click below. The third lies in a folder
    // that does not exist, so it alone must bring a message.
    files.scriptChoice(folder.filePath(QStringLiteral("trend.png")));
    files.scriptChoice(folder.filePath(QStringLiteral("trend.svg")));
    files.scriptChoice(folder.filePath(QStringLiteral("gone/trend.png")));
    for (int time = 0; time < 3; ++time)
        QTest::mouseClick(save, Qt::LeftButton);

    QImage png(folder.filePath(QStringLiteral("trend.png")));
    // The picture counts device pixels and the widget logical ones, hence the factor.
    EXPECT_EQ(png.size(), chart().size() * chart().devicePixelRatio());
    QFile svg(folder.filePath(QStringLiteral("trend.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("</svg>"));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QLatin1String("Cannot write "))) << messages.shown()[0].text.toStdString();
}

TEST(TrendPicture, OneSampleInAnHourStaysVisible)
{
    CTrendWindow window(nullptr);
    window.resize(900, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.offerPoints({kVolts});
    window.choosePoint(kVolts.key, true);
    constexpr int kSpikeAt = 1234;  // of 36000 samples, one every tenth of a second
    std::vector<TrendPointSample> samples;
    // The spike is sample 12,340, at 1234 seconds; the others stay between 1.00 and 1.06 V, so
    // nothing else is drawn near 9 V except the spike's own line.
    for (int tenth = 0; tenth < 36'000; ++tenth)
        samples.push_back({kVolts.key, {kStart + tenth * 100.0, tenth == kSpikeAt * 10 ? 9.0 : 1.0 + (tenth % 7) * 0.01}});
    window.addSamples(samples);
    window.chartView()->setFocus();
    for (int step = 0; step < 6; ++step)  // from a minute to more than an hour
        QTest::keyClick(window.chartView(), Qt::Key_Minus);
    QTest::qWait(50);  // the axes' labels settle, and the lines with them
    window.redraw();

    const QImage picture = window.chartView()->grab().toImage();
    const QValueAxis& volts = *window.axes().valueAxis(QStringLiteral("V"));
    const QRectF area = window.chartView()->chart()->plotArea();
    // Pixel rows count downwards while values rise, so the height is taken off the bottom: on an
    // axis from 0 to 10, 9 V lies nine tenths of the way up.
    const int spikeY = static_cast<int>(area.bottom() - (9.0 - volts.min()) / (volts.max() - volts.min()) * area.height());
    const int spikeX = window.columnOf(kStart + kSpikeAt * 1000.0);
    const QColor colour = window.line(kVolts.key)->color();
    // A square of 5 by 5 pixels is searched, because rounding can put the line beside the computed
    // position. One pixel in the line's exact colour is enough.
    bool seen = false;
    for (int x = spikeX - 2; x <= spikeX + 2; ++x)
        for (int y = spikeY - 2; y <= spikeY + 2; ++y)
            seen = seen || picture.pixelColor(x, y) == colour;
    EXPECT_TRUE(seen) << "no line at " << spikeX << "," << spikeY;
}

TEST_F(TrendChart, RecordsEverySampleAsItComesAndOpensTheRecordAgain)
{
    QTemporaryDir folder;
    ui::FileOpenScript files;
    const QString path = folder.filePath(QStringLiteral("trend.csv"));
    files.scriptChoice(path);
    auto* record = window.findChild<QPushButton*>(QStringLiteral("record"));
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(window.recording());
    const double later = kStart + kSeconds * 1000.0;
    // The last number of an entry is the raw register value, which the record must keep beside the
    // converted one.
    window.addSamples({{kVolts.key, {later, 2.5}, 0x0A00}, {kSwitch.key, {later, 1}, 1},
                       {kCurrent.key, {later + 250, 12.125}, 0x8000}});
    QTest::mouseClick(record, Qt::LeftButton);  // stops
    EXPECT_FALSE(window.recording());
    window.addSamples({{kVolts.key, {later + 1000, 3}, 0x0C00}});  // not recorded

    auto read = record::readFile(path.toStdString());
    // readFile() gives a record or an error. The error's text is fetched only if the check fails,
    // which is when the variant holds an error.
    ASSERT_TRUE(std::holds_alternative<record::RecordFile>(read)) << std::get<record::Error>(read).message;
    const std::vector<record::Sample>& lines = std::get<record::RecordFile>(read).samples;
    // Three lines mean that the 1800 samples from before the recording and the one after it stayed
    // out.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].point, "ad1");
    EXPECT_EQ(lines[0].unit, "V");
    EXPECT_EQ(lines[0].raw, 0x0A00);
    EXPECT_EQ(lines[0].value, 2.5);
    EXPECT_EQ(lines[1].point, "di1");
    EXPECT_EQ(lines[1].value, 1);
    EXPECT_EQ(lines[2].unit, "mA");
    EXPECT_EQ(lines[2].value, 12.125);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(lines[2].time.time_since_epoch()).count(),
              static_cast<int64_t>(later + 250));

    // No points are offered to this window, so its list, units and axes must come from the record.
    CTrendWindow opened(nullptr);
    files.scriptChoice(path);
    QTest::mouseClick(opened.findChild<QPushButton*>(QStringLiteral("openRecord")), Qt::LeftButton);
    EXPECT_EQ(opened.chosenPoints(), (std::vector<tessaro::TrendPointKey>{kVolts.key, kSwitch.key, kCurrent.key}));
    ASSERT_NE(opened.samples(kCurrent.key), nullptr);
    ASSERT_EQ(opened.samples(kCurrent.key)->size(), 1u);
    EXPECT_EQ((*opened.samples(kCurrent.key))[0].value, 12.125);
    EXPECT_LE(opened.shownTimes().from, later);
    EXPECT_GE(opened.shownTimes().to, later + 250);
    EXPECT_NE(opened.axes().valueAxis(TrendAxes::kDigitalTitle), nullptr) << "di1 came back as an analog point";
}

TEST_F(TrendChart, ARemovedFolderStopsTheRecordingWithAMessageAndTheWindowGoesOn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("records")));
    ui::FileOpenScript files;
    ui::MessageRecorder messages;
    files.scriptChoice(folder.filePath(QStringLiteral("records/trend.csv")));
    window.findChild<QComboBox*>(QStringLiteral("rotation"))->setCurrentIndex(1);  // a file each hour
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("record")), Qt::LeftButton);
    ASSERT_TRUE(window.recording());
    const double later = kStart + kSeconds * 1000.0;
    window.addSamples({{kVolts.key, {later, 2.5}, 0x0A00}});
    // On Linux, removing a file does not make writes through an already open descriptor fail, so
    // the loss has to be noticed all the same.
    ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("records"))).removeRecursively());
    // Two samples follow the loss but one message is expected, so recording must end at the
    // failure and not report it again.
    window.addSamples({{kVolts.key, {later + 1000, 2.75}, 0x0B00}, {kVolts.key, {later + 2000, 3}, 0x0C00}});

    EXPECT_FALSE(window.recording());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QLatin1String("Recording stopped: cannot write ")))
        << messages.shown()[0].text.toStdString();
    EXPECT_EQ(window.samples(kVolts.key)->newest().value, 3) << "the window stopped taking samples";
}

class TrendFromMainWindow : public TessaroWindow {};

TEST_F(TrendFromMainWindow, CtrlTOpensOneTrendWindowBesideTheMainWindow)
{
    startWindow({});
    window->activateWindow();
    // A window shortcut works in the active window, so the key press has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
    CTrendWindow* trend = window->trendWindow();
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
    EXPECT_FALSE(trend->isModal());
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(window->trendWindow(), trend);
    EXPECT_EQ(window->findChildren<CTrendWindow*>().size(), 1);
}

TEST_F(TrendFromMainWindow, PlotsThePointsOfTheModulesReadFromThePollOfThePageInFront)
{
    startWindow({{470, 1}, {420, 2}});
    openLine();
    readModule(1);
    window->OnTrend();
    CTrendWindow& trend = *window->trendWindow();
    auto* points = trend.findChild<QListWidget*>(QStringLiteral("points"));
    auto* status = trend.findChild<QLabel*>(QStringLiteral("status"));
    // Matches the start of an entry, so a text ending in "[" leaves the unit open.
    auto listed = [&](const QString& text) { return !points->findItems(text, Qt::MatchStartsWith).isEmpty(); };
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("ad1 (470, slave 1) [")); }, 10s));
    EXPECT_TRUE(listed(QStringLiteral("da1 (470, slave 1) [V]")));
    // No page polls on Module Configuration: the window says why nothing comes.
    EXPECT_TRUE(waitUntil([&] { return status->text().startsWith(QLatin1String("No samples come")); }, 5s));

    // Points are keyed by the link's connection string, as the session gives it.
    const std::string link = window->session().linkAddress().toStdString();
    const tessaro::TrendPointKey ad1{link, 1, 470, "ad1"};
    // An offered point has a buffer even before it is chosen, so null here would mean that the key
    // does not match the list's.
    ASSERT_NE(trend.samples(ad1), nullptr);
    trend.choosePoint(ad1, true);
    selectTab(TAB_AD_INPUTS);
    // Two samples show repeated polling, where one could come from a single read.
    EXPECT_TRUE(waitUntil([&] { return trend.samples(ad1)->size() >= 2; }, 10s)) << "the A/D tab's polls brought no samples";
    EXPECT_TRUE(waitUntil([&] { return status->text().isEmpty(); }, 5s));

    // Another module read: its points join the list, the first module's stay.
    selectTab(TAB_MODULE);
    readModule(2);
    EXPECT_TRUE(waitUntil([&] { return listed(QStringLiteral("di1 (420, slave 2)")); }, 10s));
    EXPECT_TRUE(listed(QStringLiteral("ad1 (470, slave 1) [")));
    const tessaro::TrendPointKey di1{link, 2, 420, "di1"};
    ASSERT_NE(trend.samples(di1), nullptr);
    trend.choosePoint(di1, true);
    // Index 1 is the second module given to startWindow(), the 420. The pin is set before the tab
    // is selected, so that the polls have a 1 to find.
    ASSERT_TRUE(simulator.setInputPin(lineIds[1], 1, true));
    selectTab(TAB_DIGITAL_IO);
    // empty() is asked first because newest() needs a sample to return. The wait goes on until a 1
    // arrives, whatever values come before it.
    EXPECT_TRUE(waitUntil([&] { return !trend.samples(di1)->empty() && trend.samples(di1)->newest().value == 1; }, 10s));
}

} // namespace
