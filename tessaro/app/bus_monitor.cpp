/*
 * Moves bus records from a shared queue into a bounded history and shows the part of it that
 * passes the filter. A timer drives takeRecords, which appends rows for new records and drops the
 * oldest; a changed filter rebuilds the table from the history, so records hidden before can come
 * back. The table's rows are the kept records that pass the current filter, in the same order, and
 * both trimming and export rely on that. Pausing stops only the taking: filtering, clearing and
 * exporting still work on what is there.
 */
#include "bus_monitor.h"

#include <corvex/bus_record_text.h>

#include <ui/file_open_service.h>
#include <ui/message_service.h>

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include <array>

namespace {

using namespace std::chrono_literals;

// Often enough to look live, seldom enough that a busy line costs the window little.
constexpr auto kRefreshInterval = 100ms;

struct KindChoice {
    tessaro::FrameKind kind;
    const char* text;
};

// The combo box is filled in this order and filter() uses its index to look up the kind here, so
// the two must stay in step.
constexpr std::array<KindChoice, 4> kKindChoices = {{
    {tessaro::FrameKind::All, "All frames"},
    {tessaro::FrameKind::Requests, "Requests"},
    {tessaro::FrameKind::Replies, "Replies"},
    {tessaro::FrameKind::Failures, "Failures"},
}};

constexpr std::array<const char*, CBusMonitor::ColumnCount> kColumnTitles = {
    "Time", "", "Unit", "Meaning", "Outcome", "Bytes",
};

} // namespace

CBusMonitor::CBusMonitor(QWidget* parent, std::shared_ptr<tessaro::BusRecordQueue> queue)
    : QDialog(parent), m_queue(std::move(queue))
{
    setWindowTitle(tr("Bus Monitor"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    resize(900, 420);

    m_pause = new QPushButton(tr("&Pause"), this);
    m_pause->setObjectName("pause");
    m_pause->setCheckable(true);
    auto* clear = new QPushButton(tr("C&lear"), this);
    clear->setObjectName("clear");
    auto* exportButton = new QPushButton(tr("&Export..."), this);
    exportButton->setObjectName("export");
    // Enter in the window must not press a button the user did not choose.
    for (QPushButton* button : {m_pause, clear, exportButton})
        button->setAutoDefault(false);

    m_unit = new QSpinBox(this);
    m_unit->setObjectName("unitFilter");
    // 0 stands for no unit filter and is displayed as "all"; filter() leaves the unit unset for
    // it.
    m_unit->setRange(0, 247);
    m_unit->setSpecialValueText(tr("all"));
    auto* unitLabel = new QLabel(tr("&Unit:"), this);
    unitLabel->setBuddy(m_unit);
    m_kind = new QComboBox(this);
    m_kind->setObjectName("kindFilter");
    for (const KindChoice& choice : kKindChoices)
        m_kind->addItem(tr(choice.text));
    auto* kindLabel = new QLabel(tr("&Show:"), this);
    kindLabel->setBuddy(m_kind);
    m_dropped = new QLabel(this);
    m_dropped->setObjectName("dropped");

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName("records");
    QStringList titles;
    for (const char* title : kColumnTitles)
        titles << tr(title);
    m_table->setHorizontalHeaderLabels(titles);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(TimeColumn, fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000000")) + 16);
    m_table->setColumnWidth(DirectionColumn, 28);
    m_table->setColumnWidth(UnitColumn, 40);
    m_table->setColumnWidth(MeaningColumn, 300);
    m_table->setColumnWidth(OutcomeColumn, 170);

    auto* controls = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{m_pause, clear, unitLabel, m_unit, kindLabel, m_kind})
        controls->addWidget(widget);
    controls->addWidget(m_dropped, 1);
    controls->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_table, 1);

    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) {
        m_pause->setText(paused ? tr("&Resume") : tr("&Pause"));
        // Resuming shows what the queue gathered during the pause at once, without waiting for the
        // next tick.
        if (!paused)
            takeRecords();
    });
    connect(clear, &QPushButton::clicked, this, &CBusMonitor::OnClear);
    connect(exportButton, &QPushButton::clicked, this, &CBusMonitor::OnExport);
    // The filter signals are connected only now, because filling the combo box above already
    // changes its index and showFiltered needs the finished table.
    connect(m_unit, &QSpinBox::valueChanged, this, &CBusMonitor::showFiltered);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CBusMonitor::showFiltered);
    connect(&m_refresh, &QTimer::timeout, this, &CBusMonitor::takeRecords);
    m_refresh.start(kRefreshInterval);
    showDropped();
}

tessaro::BusFilter CBusMonitor::filter() const
{
    tessaro::BusFilter chosen;
    if (m_unit->value() != 0)
        chosen.unit = static_cast<uint8_t>(m_unit->value());
    // A combo box without a selection reports -1, which is raised to 0 and so means all frames.
    chosen.kind = kKindChoices[static_cast<size_t>(std::max(m_kind->currentIndex(), 0))].kind;
    return chosen;
}

void CBusMonitor::takeRecords()
{
    // Comes before the pause check, so the count of dropped records stays current while the window
    // is paused.
    showDropped();
    if (m_pause->isChecked())
        return;
    std::vector<corvex::BusRecord> records = m_queue->takeAll();
    if (records.empty())
        return;
    // Follow the newest rows only while the user is looking at them.
    QScrollBar* scroll = m_table->verticalScrollBar();
    // Must be read before rows are added: they raise the maximum, and a view that was at the
    // bottom would no longer seem to be.
    const bool atBottom = scroll->value() == scroll->maximum();
    // One filter serves the whole batch, so the rows added and the rows removed below are judged
    // alike.
    const tessaro::BusFilter chosen = filter();
    for (corvex::BusRecord& record : records) {
        if (tessaro::passes(record, chosen))
            appendRow(record);
        // The record is moved from here, so its row has to be built first. It is kept even when
        // the filter hides it.
        m_kept.push_back(std::move(record));
    }
    // The oldest leave the window; rows of records that were filtered out are not there.
    while (m_kept.size() > kKeptRecords) {
        // The oldest kept record, if it passes, is row 0; if it does not, it has no row and
        // removing one would take another record's. With 9,990 kept and 25 new, 15 leave the
        // history; if 4 of those pass the filter, 4 rows go.
        if (tessaro::passes(m_kept.front(), chosen))
            m_table->removeRow(0);
        m_kept.pop_front();
    }
    if (atBottom)
        m_table->scrollToBottom();
}

void CBusMonitor::appendRow(const corvex::BusRecord& record)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    const QString cells[ColumnCount] = {
        QString::fromStdString(corvex::busTimeText(record.time)),
        QString::fromLatin1(corvex::directionArrow(record.direction)),
        QString::number(record.unit),
        QString::fromStdString(record.meaning),
        QString::fromStdString(corvex::outcomeText(record)),
        QString::fromStdString(corvex::hexBytes(record.bytes)),
    };
    for (int column = 0; column < ColumnCount; ++column)
        m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

void CBusMonitor::showFiltered()
{
    // Starts from an empty table, since appendRow only adds at the end. The queue is not touched,
    // so a new filter takes effect during a pause too.
    m_table->setRowCount(0);
    const tessaro::BusFilter chosen = filter();
    for (const corvex::BusRecord& record : m_kept)
        if (tessaro::passes(record, chosen))
            appendRow(record);
    m_table->scrollToBottom();
}

void CBusMonitor::showDropped()
{
    const uint64_t dropped = m_queue->dropped();
    // The plural form takes an int, so a larger 64-bit count is capped at INT32_MAX instead of
    // wrapping to a wrong or negative number.
    m_dropped->setText(dropped == 0 ? QString() : tr("%n record(s) dropped: the window could not keep up", nullptr,
                                                      static_cast<int>(std::min<uint64_t>(dropped, INT32_MAX))));
}

void CBusMonitor::OnClear()
{
    // Records still waiting in the queue are thrown away as well; otherwise frames from before the
    // click would appear at the next tick or on resuming.
    m_queue->takeAll();
    m_kept.clear();
    m_table->setRowCount(0);
}

// The pointers refer into m_kept, so they must be used before records are trimmed or cleared.
std::vector<const corvex::BusRecord*> CBusMonitor::shownRecords() const
{
    std::vector<const corvex::BusRecord*> shown;
    const tessaro::BusFilter chosen = filter();
    for (const corvex::BusRecord& record : m_kept)
        if (tessaro::passes(record, chosen))
            shown.push_back(&record);
    return shown;
}

QString CBusMonitor::exportTo(const QString& path) const
{
    QFile file(path);
    // Opening truncates an existing file, so its old content is gone even if a later write fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return file.errorString();
    QTextStream out(&file);
    const bool csv = path.endsWith(".csv", Qt::CaseInsensitive);
    if (csv)
        out << QString::fromStdString(corvex::csvHeader()) << "\n";
    // The rows come from the kept records and not from the table's cells, so each format can lay
    // out the record its own way.
    for (const corvex::BusRecord* record : shownRecords())
        out << QString::fromStdString(csv ? corvex::csvRow(*record) : corvex::recordLine(*record)) << "\n";
    out.flush();
    // Text passes through the stream's buffer and then the file's, so a full disk may show up only
    // when both are flushed.
    if (out.status() != QTextStream::Ok || !file.flush())
        return file.errorString();
    return {};
}

void CBusMonitor::OnExport()
{
    const std::optional<QString> path = ui::chooseFileToSave(
        this, {.caption = tr("Export Bus Records"), .initialPath = "bus-records.txt",
               .nameFilter = tr("Text files (*.txt);;CSV files (*.csv)"), .defaultSuffix = "txt"});
    // No path means the dialog was dismissed, and nothing is written.
    if (!path)
        return;
    if (const QString error = exportTo(*path); !error.isEmpty())
        ui::showMessage(this, tr("Could not write %1: %2").arg(*path, error), {}, ui::MessageIcon::Error);
}
