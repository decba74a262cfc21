// The Bus Monitor: every frame of the open link as it happens, with its time, direction,
// unit, meaning, outcome and bytes. It reads the records from a bounded queue on a timer,
// so the link never waits for it; while it is paused the queue keeps the newest records and
// counts what it had to drop. The rows shown can be filtered by unit and kind and exported
// to a text or CSV file exactly as shown.
#pragma once

#include <tessaro/bus_records.h>

#include <QDialog>
#include <QTimer>

#include <deque>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class CBusMonitor : public QDialog {
    Q_OBJECT
public:
    // What the window keeps to show and export; older records leave it.
    static constexpr size_t kKeptRecords = 10000;
    // Columns of the record table.
    enum Column { TimeColumn, DirectionColumn, UnitColumn, MeaningColumn, OutcomeColumn, BytesColumn, ColumnCount };

    CBusMonitor(QWidget* parent, std::shared_ptr<tessaro::BusRecordQueue> queue);

    // Shows what the queue holds now, unless paused; the window's timer calls it too.
    void takeRecords();
    // Writes the rows shown, as lines of text or, for a name ending in .csv, as CSV.
    // Empty, or why the file could not be written.
    QString exportTo(const QString& path) const;

    QTableWidget* records() const { return m_table; }

private:
    void OnExport();
    void OnClear();
    void showFiltered();
    void appendRow(const corvex::BusRecord& record);
    tessaro::BusFilter filter() const;
    std::vector<const corvex::BusRecord*> shownRecords() const;
    void showDropped();

    std::shared_ptr<tessaro::BusRecordQueue> m_queue;
    std::deque<corvex::BusRecord> m_kept;
    QTableWidget* m_table;
    QPushButton* m_pause;
    QSpinBox* m_unit;
    QComboBox* m_kind;
    QLabel* m_dropped;
    QTimer m_refresh;
};
