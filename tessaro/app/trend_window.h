// The Trend window: chosen points of the modules plotted against time, each in its unit, on
// one shared time axis. It keeps a bounded buffer of samples for each point and draws each
// point decimated to the chart's pixel columns, so an hour of fast polls costs a frame no
// more than a minute does. The user pauses, zooms and pans with the mouse (wheel, drag) and
// with keys on the chart (+ and -, the arrows, Home to follow the newest samples again),
// and a click places a cursor that reads each point's value at that time.
#pragma once

#include <tessaro/trend_samples.h>
#include <tessaro/trend_view.h>

#include <QDialog>
#include <QPoint>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QChart;
class QComboBox;
class QChartView;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TrendAxes;
class TrendLines;

namespace record {
class Writer;
enum class Rotation;
}

struct TrendPointSample {
    tessaro::TrendPointKey key;
    tessaro::TrendSample sample;
    int64_t raw = 0;  // the register or bit as read, for records
};

class CTrendWindow : public QDialog {
    Q_OBJECT
public:
    explicit CTrendWindow(QWidget* parent);
    ~CTrendWindow() override;

    // Lists points to choose from; points listed before stay, with their samples, so a
    // module opened earlier can still be compared with the one open now.
    void offerPoints(const std::vector<tessaro::TrendPoint>& points);
    // Plots an offered point, or stops plotting it (its samples are kept).
    void choosePoint(const tessaro::TrendPointKey& key, bool chosen);
    std::vector<tessaro::TrendPointKey> chosenPoints() const;
    // Keeps the samples of offered points, in time order; the next redraw shows them.
    void addSamples(const std::vector<TrendPointSample>& samples);
    // The samples kept for `key`, or nullptr when it was never offered.
    const tessaro::SampleBuffer* samples(const tessaro::TrendPointKey& key) const;

    // Draws what is kept now; the window's timer calls it while samples arrive.
    void redraw();
    tessaro::TimeRange shownTimes() const;
    // The line drawn for `key`, or nullptr when the point is not chosen.
    QLineSeries* line(const tessaro::TrendPointKey& key) const;
    TrendAxes& axes() const { return *m_axes; }
    QChartView* chartView() const { return m_view; }
    // The time's pixel column on the chart view; how the mouse reaches a time.
    int columnOf(double time) const;

    // Reads every chosen point's value at `time`, under the time, below the chart.
    void placeCursor(double time);
    QString cursorReadout() const;

    // Writes the chart as a picture: SVG for a name ending in .svg, PNG otherwise.
    // Empty, or why the file could not be written.
    QString savePicture(const QString& path) const;

    // Writes every sample taken from now on to `path`: CSV, or JSON lines for a name ending
    // in .jsonl; a new file each hour or day when `rotation` says so. Empty, or why the file
    // cannot be written. A write error later stops the recording and says why.
    QString startRecording(const QString& path, record::Rotation rotation);
    void stopRecording();
    bool recording() const { return m_recording != nullptr; }
    // Shows a recorded file's points and samples, the whole record on the chart; the samples
    // a point had before are replaced. Empty, or why the file cannot be read.
    QString openRecord(const QString& path);

    // Says below the chart what the window cannot show (no module polled, ...); empty
    // clears it.
    void setStatus(const QString& text);

signals:
    // The user chose or dropped a point.
    void chosenPointsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Trace {
        tessaro::TrendPoint point;
        tessaro::SampleBuffer samples;
        QListWidgetItem* item = nullptr;
        QLineSeries* line = nullptr;  // while chosen
    };

    void OnPointChecked(QListWidgetItem* item);
    void OnPause(bool paused);
    void OnSavePicture();
    void OnRecord();
    void OnOpenRecord();
    void recordSamples(const std::vector<TrendPointSample>& samples);
    bool OnChartKey(int key);
    bool OnChartMouse(QEvent* event);
    void zoom(double factor, std::optional<double> anchor);
    void pan(double fraction);
    void viewChanged();
    double newestTime() const;
    double timeAt(int column) const;
    // Where `time` is across the chart's scene.
    double sceneX(double time) const;
    static QString axisTitle(const tessaro::TrendPoint& point);
    void showCursor();
    Trace* trace(const tessaro::TrendPointKey& key);
    const Trace* trace(const tessaro::TrendPointKey& key) const;

    std::vector<std::unique_ptr<Trace>> m_traces;  // in the order offered
    std::map<tessaro::TrendPointKey, Trace*> m_byKey;
    tessaro::TrendTimeWindow m_timeWindow;
    std::optional<double> m_cursorTime;
    bool m_changed = false;  // samples arrived since the last redraw

    QListWidget* m_points;
    QChart* m_chart;
    QChartView* m_view;
    std::unique_ptr<TrendAxes> m_axes;
    TrendLines* m_lines;
    QGraphicsLineItem* m_cursorLine;
    QPushButton* m_pause;
    QPushButton* m_record;
    QComboBox* m_rotation;
    std::unique_ptr<record::Writer> m_recording;
    QLabel* m_readout;
    QLabel* m_status;
    QTimer m_redrawTimer;

    struct Drag {
        QPoint start;
        tessaro::TrendTimeWindow before;
        bool moved = false;
    };
    std::optional<Drag> m_drag;
};
