/*
 * Draws the checked points as lines over a chart that follows the newest sample or stays at a
 * chosen span, and writes samples to a record or loads them from one. A trace lasts from the first
 * offer of its key, and a non-null line marks it as shown. addSamples() stores samples and sets
 * m_changed, which the timer turns into a redraw. Keys, wheel and drags change m_timeWindow and
 * then go through viewChanged(). Screen positions derive from shownTimes() and the chart's plot
 * area, so lines, cursor and clicks agree.
 */
#include "trend_window.h"

#include "trend_axes.h"
#include "trend_lines.h"
#include "trend_records.h"

#include <tessaro/trend_decimation.h>

#include <ui/file_open_service.h>
#include <ui/message_service.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QValueAxis>
#include <QSplitter>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;

// Often enough to look live; a redraw costs a few milliseconds whatever the number of samples.
constexpr auto kRedrawInterval = 200ms;
// A key zooms by a factor of 2, a wheel step by less, as far as a step of arrow keys pans.
constexpr double kKeyZoom = 0.5;
// The factor for one notch, raised to the number of notches: two notches up give 0.8 * 0.8 = 0.64,
// one notch down gives 1 / 0.8 = 1.25.
constexpr double kWheelZoom = 0.8;
constexpr double kWheelStep = 120;  // a wheel's notch in eighths of a degree
constexpr double kKeyPan = 0.1;

struct RotationChoice {
    record::Rotation rotation;
    const char* text;
};

// The rotation box is filled in this order and OnRecord() looks the entry up by the box's index,
// so the two must keep the same rows.
constexpr RotationChoice kRotationChoices[] = {
    {record::Rotation::None, "One file"},
    {record::Rotation::Hourly, "A file each hour"},
    {record::Rotation::Daily, "A file each day"},
};

QString label(const tessaro::TrendPoint& point)
{
    QString text = QString::fromStdString(tessaro::trendPointLabel(point.key));
    if (!point.unit.empty())
        text += QStringLiteral(" [") + QString::fromStdString(point.unit) + QLatin1Char(']');
    return text;
}

// Numbers as the module's pages show them, with a point in every locale.
QString valueText(const tessaro::TrendPoint& point, double value)
{
    // For a digital point zero reads off and anything else on. Other values keep six significant
    // digits: 3.14159265 becomes 3.14159 and 1234567 becomes 1.23457e+06.
    if (point.digital)
        return value != 0 ? QObject::tr("on") : QObject::tr("off");
    QString text = QString::number(value, 'g', 6);
    if (!point.unit.empty())
        text += QLatin1Char(' ') + QString::fromStdString(point.unit);
    return text;
}

QString timeText(double time)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(time)).toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

CTrendWindow::CTrendWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Trend"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    resize(1000, 520);

    m_points = new QListWidget(this);
    m_points->setObjectName(QStringLiteral("points"));
    auto* pointsLabel = new QLabel(tr("P&oints:"), this);
    pointsLabel->setBuddy(m_points);

    m_chart = new QChart;
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->setAlignment(Qt::AlignTop);
    m_axes = std::make_unique<TrendAxes>(*m_chart);
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("chart"));
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setRubberBand(QChartView::NoRubberBand);
    // Keys reach the view, which takes the focus, while mouse and wheel events go to its viewport,
    // so eventFilter() has to be installed on both.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_lines = new TrendLines;
    // The scene owns this item and the cursor line. The Z values put the samples over the chart
    // and the cursor over the samples.
    m_view->scene()->addItem(m_lines);
    m_lines->setZValue(1);
    m_cursorLine = m_view->scene()->addLine(QLineF(), QPen(Qt::darkGray, 1, Qt::DashLine));
    m_cursorLine->setZValue(std::numeric_limits<qreal>::max());
    m_cursorLine->hide();

    m_pause = new QPushButton(tr("&Pause"), this);
    m_pause->setObjectName(QStringLiteral("pause"));
    m_pause->setCheckable(true);
    auto* savePicture = new QPushButton(tr("Save p&icture..."), this);
    savePicture->setObjectName(QStringLiteral("savePicture"));
    m_record = new QPushButton(tr("&Record to file..."), this);
    m_record->setObjectName(QStringLiteral("record"));
    auto* openRecord = new QPushButton(tr("&Open record..."), this);
    openRecord->setObjectName(QStringLiteral("openRecord"));
    // Push buttons in a dialog are auto-default, so without this Enter could press one of them
    // while the focus is elsewhere.
    for (QPushButton* button : {m_pause, savePicture, m_record, openRecord})
        button->setAutoDefault(false);
    m_rotation = new QComboBox(this);
    m_rotation->setObjectName(QStringLiteral("rotation"));
    for (const RotationChoice& choice : kRotationChoices)
        m_rotation->addItem(tr(choice.text));
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("cursorReadout"));
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));

    auto* chooser = new QWidget(this);
    auto* chooserLayout = new QVBoxLayout(chooser);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    chooserLayout->addWidget(pointsLabel);
    chooserLayout->addWidget(m_points, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(chooser);
    splitter->addWidget(m_view);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 780});

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_pause);
    controls->addWidget(m_status, 1);
    controls->addWidget(m_record);
    controls->addWidget(m_rotation);
    controls->addWidget(openRecord);
    controls->addWidget(savePicture);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_readout);

    connect(m_points, &QListWidget::itemChanged, this, &CTrendWindow::OnPointChecked);
    connect(m_pause, &QPushButton::toggled, this, &CTrendWindow::OnPause);
    connect(savePicture, &QPushButton::clicked, this, &CTrendWindow::OnSavePicture);
    connect(m_record, &QPushButton::clicked, this, &CTrendWindow::OnRecord);
    connect(openRecord, &QPushButton::clicked, this, &CTrendWindow::OnOpenRecord);
    // Axis labels that grow or shrink move the plot area: the lines follow.
    connect(m_chart, &QChart::plotAreaChanged, this, &CTrendWindow::redraw, Qt::QueuedConnection);
    connect(&m_redrawTimer, &QTimer::timeout, this, [this] {
        if (m_changed)
            redraw();
    });
    m_redrawTimer.start(kRedrawInterval);
    redraw();
}

CTrendWindow::~CTrendWindow()
{
    // Done while the button and the rotation box still exist, since stopRecording() sets both; the
    // child widgets are deleted after this body, by the base class.
    stopRecording();
    // The chart's series and axes go with the chart; the list's signals must not reach a
    // half-destroyed window.
    disconnect(m_points, nullptr, this, nullptr);
}

// Returns nullptr for a key that was never offered. The pointer stays valid as m_traces grows,
// because the vector holds owning pointers and the traces themselves do not move.
CTrendWindow::Trace* CTrendWindow::trace(const tessaro::TrendPointKey& key)
{
    auto found = m_byKey.find(key);
    return found == m_byKey.end() ? nullptr : found->second;
}

const CTrendWindow::Trace* CTrendWindow::trace(const tessaro::TrendPointKey& key) const
{
    auto found = m_byKey.find(key);
    return found == m_byKey.end() ? nullptr : found->second;
}

void CTrendWindow::offerPoints(const std::vector<tessaro::TrendPoint>& points)
{
    for (const tessaro::TrendPoint& point : points) {
        if (trace(point.key) != nullptr)
            continue;
        auto made = std::make_unique<Trace>();
        made->point = point;
        made->item = new QListWidgetItem(label(point));
        made->item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        made->item->setCheckState(Qt::Unchecked);
        // The place the trace is about to take in m_traces: with three traces present, the fourth
        // item stores 3. OnPointChecked() finds the trace by it, so traces must not be removed or
        // reordered.
        made->item->setData(Qt::UserRole, static_cast<int>(m_traces.size()));
        m_byKey[point.key] = made.get();
        m_traces.push_back(std::move(made));
        // Added to the list last: the check state and data set before this raise no itemChanged,
        // which would look for a trace that is not stored yet.
        m_points->addItem(m_traces.back()->item);
    }
}

// Goes through the check box, so a choice made in code takes the same path as a click, by
// itemChanged to OnPointChecked(). An unknown key is ignored.
void CTrendWindow::choosePoint(const tessaro::TrendPointKey& key, bool chosen)
{
    if (Trace* found = trace(key))
        found->item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
}

std::vector<tessaro::TrendPointKey> CTrendWindow::chosenPoints() const
{
    std::vector<tessaro::TrendPointKey> chosen;
    for (const auto& each : m_traces)
        if (each->line != nullptr)
            chosen.push_back(each->point.key);
    return chosen;
}

void CTrendWindow::OnPointChecked(QListWidgetItem* item)
{
    Trace& changed = *m_traces.at(static_cast<size_t>(item->data(Qt::UserRole).toInt()));
    const bool chosen = item->checkState() == Qt::Checked;
    // itemChanged comes for other changes to an item as well as its check mark. When the line
    // already matches the mark, going on would make a second line or detach a null one.
    if (chosen == (changed.line != nullptr))
        return;
    if (chosen) {
        changed.line = new QLineSeries;
        changed.line->setName(changed.item->text());
        m_axes->attach(*changed.line, QString::fromStdString(changed.point.unit), changed.point.digital);
    } else {
        // The axes let go of the series before it is deleted, since TrendAxes keeps its records by
        // the series' address.
        m_axes->detach(*changed.line);
        delete changed.line;
        changed.line = nullptr;
    }
    redraw();
    emit chosenPointsChanged();
}

void CTrendWindow::addSamples(const std::vector<TrendPointSample>& samples)
{
    recordSamples(samples);
    for (const TrendPointSample& each : samples)
        if (Trace* found = trace(each.key)) {
            found->samples.push(each.sample);
            m_changed = true;
        }
}

const tessaro::SampleBuffer* CTrendWindow::samples(const tessaro::TrendPointKey& key) const
{
    const Trace* found = trace(key);
    return found == nullptr ? nullptr : &found->samples;
}

QLineSeries* CTrendWindow::line(const tessaro::TrendPointKey& key) const
{
    const Trace* found = trace(key);
    return found == nullptr ? nullptr : found->line;
}

double CTrendWindow::newestTime() const
{
    // Only checked points with samples count. If there are none, minus infinity is still here
    // after the loop, which is what the finite check looks for.
    double newest = -std::numeric_limits<double>::infinity();
    for (const auto& each : m_traces)
        if (each->line != nullptr && !each->samples.empty())
            newest = std::max(newest, each->samples.newest().time);
    // With nothing to show, the chart shows the time it is.
    return std::isfinite(newest) ? newest : static_cast<double>(QDateTime::currentMSecsSinceEpoch());
}

tessaro::TimeRange CTrendWindow::shownTimes() const
{
    return m_timeWindow.range(newestTime());
}

// Works in two passes. The first picks the points to draw and gathers a value range for each axis
// title; the axes are then set, and the second maps the points to the scene by the ranges the axes
// ended up with.
void CTrendWindow::redraw()
{
    m_changed = false;
    const tessaro::TimeRange shown = shownTimes();
    const int columns = std::max(1, static_cast<int>(m_chart->plotArea().width()));
    std::vector<std::pair<const Trace*, std::vector<tessaro::TrendSample>>> lines;
    std::map<QString, tessaro::ValueRange> drawn;
    for (const auto& each : m_traces) {
        if (each->line == nullptr)
            continue;
        std::vector<tessaro::TrendSample> points = tessaro::samplesToDraw(each->samples, shown.from, shown.to, columns);
        if (each->point.digital)
            points = tessaro::asSteps(points);
        std::optional<tessaro::ValueRange> range;
        for (const tessaro::TrendSample& point : points) {
            // Points outside the shown times stay in the line, which is clipped at the edge of the
            // plot area, but they must not stretch the scale.
            if (point.time < shown.from || point.time > shown.to)
                continue;
            if (!range)
                range = tessaro::ValueRange{point.value, point.value};
            range->low = std::min(range->low, point.value);
            range->high = std::max(range->high, point.value);
        }
        if (range) {
            // The first point with an axis title sets the range and later ones widen it: 1 to 3 V
            // and 2 to 8 V give 1 to 8 for the axis they share.
            auto [unit, first] = drawn.try_emplace(axisTitle(each->point), *range);
            unit->second.low = std::min(unit->second.low, range->low);
            unit->second.high = std::max(unit->second.high, range->high);
        }
        lines.emplace_back(each.get(), std::move(points));
    }
    m_axes->showTimes(shown);
    m_axes->scaleValues(drawn);

    const QRectF area = m_chart->plotArea();
    std::vector<TrendLines::Line> painted;
    for (const auto& [each, points] : lines) {
        // The axis exists because OnPointChecked() attaches the series before it calls redraw().
        // The limits are read back from the axis, as drawn has no entry for a unit without points
        // in the shown times.
        const QValueAxis& axis = *m_axes->valueAxis(axisTitle(each->point));
        const double low = axis.min();
        const double height = axis.max() - low;
        TrendLines::Line& line = painted.emplace_back(TrendLines::Line{QPen(each->line->color(), 1), {}});
        line.points.reserve(static_cast<qsizetype>(points.size()));
        // Scene y grows downwards, so values are measured up from the bottom. On an axis from 0 to
        // 10, in an area 400 high with its bottom at 450, a value of 2.5 lands at 450 - 0.25 * 400
        // = 350.
        for (const tessaro::TrendSample& point : points)
            line.points.append(QPointF(sceneX(point.time), area.bottom() - (point.value - low) / height * area.height()));
    }
    m_lines->setLines(area, std::move(painted));
    // Comes last in every redraw, because new samples can change the readout and a moved time
    // range or plot area moves the cursor line.
    showCursor();
}

QString CTrendWindow::axisTitle(const tessaro::TrendPoint& point)
{
    return point.digital ? TrendAxes::kDigitalTitle : QString::fromStdString(point.unit);
}

double CTrendWindow::sceneX(double time) const
{
    const QRectF area = m_chart->plotArea();
    const tessaro::TimeRange shown = shownTimes();
    return area.left() + (time - shown.from) / (shown.to - shown.from) * area.width();
}

double CTrendWindow::timeAt(int column) const
{
    const QRectF area = m_chart->plotArea();
    const tessaro::TimeRange shown = shownTimes();
    // With the area starting at 50 and 1000 wide, scene x 300 gives 0.25, which in a range of
    // 60000 ms is 15000 ms after shown.from. Columns beside the area are held to its nearer edge,
    // and an area without width gives shown.from.
    const double at = area.width() > 0 ? (m_view->mapToScene(column, 0).x() - area.left()) / area.width() : 0;
    return shown.from + std::clamp(at, 0.0, 1.0) * (shown.to - shown.from);
}

// The opposite of timeAt(), to within a pixel. The area's middle height only completes the point
// to be mapped.
int CTrendWindow::columnOf(double time) const
{
    return m_view->mapFromScene(QPointF(sceneX(time), m_chart->plotArea().center().y())).x();
}

void CTrendWindow::placeCursor(double time)
{
    m_cursorTime = time;
    showCursor();
}

QString CTrendWindow::cursorReadout() const
{
    return m_readout->text();
}

void CTrendWindow::showCursor()
{
    const tessaro::TimeRange shown = shownTimes();
    // A cursor outside the shown times is hidden but not forgotten: m_cursorTime stays, the
    // readout below goes on giving its values, and the line returns when that time is in view
    // again.
    if (!m_cursorTime || *m_cursorTime < shown.from || *m_cursorTime > shown.to) {
        m_cursorLine->hide();
    } else {
        const QRectF area = m_chart->plotArea();
        const double x = sceneX(*m_cursorTime);
        m_cursorLine->setLine(QLineF(x, area.top(), x, area.bottom()));
        m_cursorLine->show();
    }
    if (!m_cursorTime) {
        m_readout->setText(tr("Click the chart to read the values at a time."));
        return;
    }
    QStringList parts{timeText(*m_cursorTime)};
    for (const auto& each : m_traces) {
        if (each->line == nullptr)
            continue;
        // A click between samples taken at 1000 and 2000 ms reads the one of 1000. A trace whose
        // samples all come later than the cursor has no sample to give.
        const tessaro::TrendSample* sample = each->samples.lastAtOrBefore(*m_cursorTime);
        parts << QString::fromStdString(tessaro::trendPointLabel(each->point.key)) + QLatin1Char(' ')
                     + (sample == nullptr ? tr("no sample") : valueText(each->point, sample->value));
    }
    m_readout->setText(parts.join(QStringLiteral("   ")));
}

void CTrendWindow::setStatus(const QString& text)
{
    m_status->setText(text);
}

void CTrendWindow::OnPause(bool paused)
{
    m_pause->setText(paused ? tr("&Resume") : tr("&Pause"));
    if (paused)
        m_timeWindow.pause(newestTime());
    else
        m_timeWindow.follow();
    redraw();
}

// Without an anchor, as from the keys, the middle of the shown times is used; the wheel passes the
// time under the mouse.
void CTrendWindow::zoom(double factor, std::optional<double> anchor)
{
    const tessaro::TimeRange shown = shownTimes();
    m_timeWindow.zoom(factor, anchor.value_or((shown.from + shown.to) / 2), newestTime());
    viewChanged();
}

void CTrendWindow::pan(double fraction)
{
    m_timeWindow.pan(fraction, newestTime());
    viewChanged();
}

void CTrendWindow::viewChanged()
{
    // Panning into the past pauses the chart; reaching the newest samples follows again.
    const QSignalBlocker quiet(m_pause);
    // The blocker keeps toggled from reaching OnPause(), which would call pause() or follow() and
    // overwrite the view just set. That is why the button's text has to be set here too.
    m_pause->setChecked(!m_timeWindow.following());
    m_pause->setText(m_timeWindow.following() ? tr("&Pause") : tr("&Resume"));
    redraw();
}

bool CTrendWindow::OnChartKey(int key)
{
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:  // + without Shift on many layouts
        zoom(kKeyZoom, std::nullopt);
        return true;
    case Qt::Key_Minus:
        zoom(1 / kKeyZoom, std::nullopt);
        return true;
    case Qt::Key_Left:
        pan(-kKeyPan);
        return true;
    case Qt::Key_Right:
        pan(kKeyPan);
        return true;
    case Qt::Key_Home:
        m_timeWindow.follow();
        viewChanged();
        return true;
    default:
        return false;
    }
}

bool CTrendWindow::OnChartMouse(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const double steps = wheel->angleDelta().y() / kWheelStep;
        if (steps == 0)
            return false;
        // Finer wheels send parts of a notch: a delta of 30 is a quarter step and gives 0.8 to the
        // power 0.25, about 0.95.
        zoom(std::pow(kWheelZoom, steps), timeAt(static_cast<int>(wheel->position().x())));
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        m_view->setFocus(Qt::MouseFocusReason);
        m_drag = Drag{press->position().toPoint(), m_timeWindow};
        return true;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!m_drag || !(move->buttons() & Qt::LeftButton))
            return false;
        const int moved = move->position().toPoint().x() - m_drag->start.x();
        // Below the platform's drag distance a shaky click remains a click. Once it is passed,
        // moved stays set, so coming back near the start does not turn the drag into a click.
        if (!m_drag->moved && std::abs(moved) < QApplication::startDragDistance())
            return true;
        m_drag->moved = true;
        // From where the drag began, so the time under the mouse stays under it.
        const double width = std::max(1.0, m_chart->plotArea().width());
        // The distance is counted from the press, so panning the current window by it would count
        // earlier moves twice. A drag of 100 pixels to the right on an area 1000 wide gives
        // pan(-0.1), the same as the Left key.
        m_timeWindow = m_drag->before;
        pan(-moved / width);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() != Qt::LeftButton || !m_drag)
            return false;
        if (!m_drag->moved)
            placeCursor(timeAt(release->position().toPoint().x()));
        m_drag.reset();
        return true;
    }
    default:
        return false;
    }
}

bool CTrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift is let through because + needs it on many layouts, and the keypad flag because the
        // keypad has + and - too. With Ctrl or Alt held the key goes on to the base class.
        if ((key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0 && OnChartKey(key->key()))
            return true;
    }
    if (watched == m_view->viewport() && OnChartMouse(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CTrendWindow::OnSavePicture()
{
    ui::FileOpenRequest request{.caption = tr("Save picture"),
                                .initialPath = QStringLiteral("trend.png"),
                                .nameFilter = tr("PNG picture (*.png);;SVG picture (*.svg)"),
                                .defaultSuffix = QStringLiteral("png")};
    const std::optional<QString> path = ui::chooseFileToSave(this, request);
    if (!path)
        return;
    if (QString failure = savePicture(*path); !failure.isEmpty())
        ui::showMessage(this, failure, {}, ui::MessageIcon::Error);
}

// Returns an empty string on success, otherwise the message to show. A name ending in svg, in any
// case, gets vector output; other names get PNG data whatever their suffix.
QString CTrendWindow::savePicture(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return tr("Cannot write %1: %2").arg(path, file.errorString());
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(m_view->size());
        svg.setViewBox(m_view->rect());
        svg.setTitle(windowTitle());
        // Declared after svg and inside this block, so it is destroyed first and the generator has
        // finished its output before the flush and the error check below.
        QPainter painter(&svg);
        m_view->render(&painter);
    } else if (!m_view->grab().save(&file, "PNG")) {
        return tr("Cannot write %1: the picture could not be made.").arg(path);
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return tr("Cannot write %1: %2").arg(path, file.errorString());
    return {};
}

void CTrendWindow::OnRecord()
{
    if (recording()) {
        stopRecording();
        return;
    }
    ui::FileOpenRequest request{.caption = tr("Record to file"),
                                .initialPath = QStringLiteral("trend.csv"),
                                .nameFilter = tr("CSV record (*.csv);;JSON lines record (*.jsonl)"),
                                .defaultSuffix = QStringLiteral("csv")};
    const std::optional<QString> path = ui::chooseFileToSave(this, request);
    if (!path)
        return;
    const record::Rotation rotation = kRotationChoices[static_cast<size_t>(std::max(m_rotation->currentIndex(), 0))].rotation;
    if (QString failure = startRecording(*path, rotation); !failure.isEmpty())
        ui::showMessage(this, failure, {}, ui::MessageIcon::Error);
}

QString CTrendWindow::startRecording(const QString& path, record::Rotation rotation)
{
    // The old record is closed before the new one is opened, so after a failure to open nothing is
    // being recorded.
    stopRecording();
    auto opened = record::Writer::open(path.toStdString(), recordFormatOf(path), rotation);
    if (auto* error = std::get_if<record::Error>(&opened))
        return tr("Cannot record to %1: %2").arg(path, QString::fromStdString(error->message));
    m_recording = std::make_unique<record::Writer>(std::move(std::get<record::Writer>(opened)));
    m_record->setText(tr("Stop &recording"));
    // The rotation is handed over when the record opens and not read again, so the box stays
    // locked until stopRecording().
    m_rotation->setEnabled(false);
    return {};
}

void CTrendWindow::stopRecording()
{
    m_recording.reset();
    m_record->setText(tr("&Record to file..."));
    m_rotation->setEnabled(true);
}

void CTrendWindow::recordSamples(const std::vector<TrendPointSample>& samples)
{
    if (!m_recording)
        return;
    for (const TrendPointSample& each : samples) {
        const Trace* found = trace(each.key);
        if (found == nullptr)
            continue;
        if (m_recording->write(recordSample(found->point, each)) && m_recording->stopped()) {
            // Stopped before the message shows: samples arriving meanwhile are not written.
            QString why = QString::fromStdString(m_recording->stopped()->message);
            why[0] = why[0].toUpper();
            // This destroys the writer that holds the message, hence the copy in why. With
            // m_recording now null the loop cannot go on, and the rest of the batch is not
            // written.
            stopRecording();
            ui::showMessage(this, why + QLatin1Char('.'), {}, ui::MessageIcon::Error);
            return;
        }
    }
}

void CTrendWindow::OnOpenRecord()
{
    ui::FileOpenRequest request{.caption = tr("Open record"),
                                .nameFilter = tr("Records (*.csv *.jsonl *.json);;All files (*)")};
    const std::optional<QString> path = ui::chooseFileToOpen(this, request);
    if (!path)
        return;
    if (QString failure = openRecord(*path); !failure.isEmpty())
        ui::showMessage(this, failure, {}, ui::MessageIcon::Error);
}

// Nothing in the window changes until the file has been read and found to hold a sample. Points in
// the record that were already known then lose the samples they had; other points keep theirs.
QString CTrendWindow::openRecord(const QString& path)
{
    auto read = record::readFile(path.toStdString());
    if (auto* error = std::get_if<record::Error>(&read))
        return tr("Cannot open %1: %2").arg(path, QString::fromStdString(error->message));
    const RecordedTrend recorded = trendOf(std::get<record::RecordFile>(read));
    if (recorded.samples.empty())
        return tr("Cannot open %1: it holds no samples.").arg(path);
    offerPoints(recorded.points);
    for (const tessaro::TrendPoint& point : recorded.points)
        trace(point.key)->samples.clear();
    // Not into the record being written, which would take its own lines twice.
    for (const TrendPointSample& each : recorded.samples)
        trace(each.key)->samples.push(each.sample);
    // Checked after the samples are in, so the redraw that follows a new check mark already has
    // them.
    for (const tessaro::TrendPoint& point : recorded.points)
        choosePoint(point.key, true);
    // The lines are not taken to be in time order, so both ends are searched for: times of 3000,
    // 1000 and 2000 give a range from 1000 to 3000.
    double first = recorded.samples.front().sample.time;
    double last = first;
    for (const TrendPointSample& each : recorded.samples) {
        first = std::min(first, each.sample.time);
        last = std::max(last, each.sample.time);
    }
    m_timeWindow.show({first, last});
    viewChanged();
    return {};
}
