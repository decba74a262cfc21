// The Bus Monitor window: the link's own frames appear in it, decoded, as a user works the
// main window; its pause, filter, export and the count of records it had to drop.
#include "bus_monitor.h"
#include "window_fixture.h"

#include <corvex/frame_meaning.h>
#include <ui/file_open_service.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each cell's item is dereferenced without a check, so every row must have an item in that column.
// An empty table gives an empty vector.
std::vector<std::string> rowsOf(const QTableWidget& table, int column)
{
    std::vector<std::string> rows;
    for (int row = 0; row < table.rowCount(); ++row)
        rows.push_back(table.item(row, column)->text().toStdString());
    return rows;
}

// "-> module information of slave 2 sent"
std::vector<std::string> summaries(const QTableWidget& table)
{
    // Direction, meaning and outcome are joined by single spaces, so the texts the tests wait for
    // must be spelt with exactly that spacing.
    std::vector<std::string> rows;
    for (int row = 0; row < table.rowCount(); ++row)
        rows.push_back((table.item(row, CBusMonitor::DirectionColumn)->text() + " " +
                        table.item(row, CBusMonitor::MeaningColumn)->text() + " " +
                        table.item(row, CBusMonitor::OutcomeColumn)->text()).toStdString());
    return rows;
}

// Compares whole rows, not parts of them: "sent" alone would not match a row that ends in "sent".
bool contains(const std::vector<std::string>& rows, const std::string& row)
{
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

class BusMonitorWindow : public TessaroWindow {
protected:
    // Ctrl+B on the main window; null when it opened none.
    CBusMonitor* openMonitor()
    {
        // Qt matches keyboard shortcuts in the active window only, so the window is activated and
        // waited for before Ctrl+B is sent.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);
        settle();  // the observer is in place before the next exchange
        return window->busMonitor();
    }

    // The table is read afresh on each try, for up to 5 seconds, because frames arrive from the
    // link while the event loop runs. A row that is already there satisfies it at once, so each
    // wait in a test should name a text not seen before.
    bool waitForRow(CBusMonitor& monitor, const std::string& row)
    {
        return waitUntil([&] { return contains(summaries(*monitor.records()), row); }, 5s);
    }
};

TEST_F(BusMonitorWindow, ShowsTheLinksFramesDecodedAsTheyHappen)
{
    startWindow({{420, 2}});
    openLine();
    CBusMonitor* opened = openMonitor();
    ASSERT_NE(opened, nullptr);
    CBusMonitor& monitor = *opened;
    readModule(2);
    EXPECT_TRUE(waitForRow(monitor, "-> module information of slave 2 sent"));
    EXPECT_TRUE(waitForRow(monitor, "<- module information of slave 2 answer"));
    const QTableWidget& table = *monitor.records();
    // The two waits above leave the request and its answer in the table, so the last row must have
    // an index of at least 1. The cells read below depend on that.
    const int last = table.rowCount() - 1;
    ASSERT_GE(last, 1);
    EXPECT_EQ(table.item(last, CBusMonitor::UnitColumn)->text(), "2");
    // The column shows hex pairs separated by spaces, which fromHex skips. The CRC check then
    // proves that the row carries the complete frame, checksum included, and not only its payload.
    const QByteArray bytes = QByteArray::fromHex(table.item(last, CBusMonitor::BytesColumn)->text().toLatin1());
    EXPECT_TRUE(corvex::rtuCrcMatches(std::vector<uint8_t>(bytes.begin(), bytes.end())));

    // The Digital IO tab's polls go by as well.
    selectTab(TAB_DIGITAL_IO);
    EXPECT_TRUE(waitForRow(monitor, "<- read discrete inputs 1-8 of slave 2 answer"));

    selectTab(TAB_MODULE);
    readModule(9);  // nobody there
    // A request that gets no reply still ends in a row with the reply arrow, whose outcome is the
    // time-out.
    EXPECT_TRUE(waitForRow(monitor, "<- module information of slave 9 time-out"));

    // Closed, it leaves the link unobserved; opened again, it starts empty.
    monitor.close();
    settle();
    // The main window may let go of the monitor only some time after close() returns. Waiting for
    // null makes sure that the next Ctrl+B opens a new window instead of meeting the old one.
    EXPECT_TRUE(waitUntil([&] { return window->busMonitor() == nullptr; }, 5s));
    CBusMonitor* again = openMonitor();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->records()->rowCount(), 0);
}

TEST_F(BusMonitorWindow, AnExceptionShowsWithItsName)
{
    startWindow({{420, 2}});
    openLine();
    CBusMonitor* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    // The fault is set only once the line is open and the monitor is there, so it strikes the read
    // that follows. The expected row holds the exception's number as well as its name.
    ASSERT_TRUE(simulator.setFault(lineIds[0], velkorsim::Fault::exception(4)));
    readModule(2);
    EXPECT_TRUE(waitForRow(*monitor, "<- module information of slave 2 exception 4 (server device failure)"));
}

// Builds a record without any link. The function field is left at its default, which is why the
// exported lines below show 0 there although the second byte is 1.
corvex::BusRecord record(uint8_t unit, corvex::FrameDirection direction, corvex::FrameOutcome outcome)
{
    corvex::BusRecord made;
    made.unit = unit;
    made.direction = direction;
    made.outcome = outcome;
    made.meaning = "read coils 1-8 of slave " + std::to_string(unit);
    made.bytes = {unit, 1, 0, 0, 0, 8};
    made.time = corvex::busNow();
    return made;
}

TEST(BusMonitor, FiltersByUnitAndKindAndExportsWhatItShows)
{
    // Room for 100 records is far more than the four pushed, so none is dropped here. The test
    // calls takeRecords() itself and can count the rows straight afterwards.
    auto queue = std::make_shared<tessaro::BusRecordQueue>(100);
    CBusMonitor monitor(nullptr, queue);
    using enum corvex::FrameDirection;
    using enum corvex::FrameOutcome;
    queue->push(record(1, Request, Sent));
    queue->push(record(1, Reply, Answer));
    queue->push(record(2, Request, Sent));
    queue->push(record(2, Reply, Timeout));
    monitor.takeRecords();
    ASSERT_EQ(monitor.records()->rowCount(), 4);

    auto* unit = monitor.findChild<QSpinBox*>("unitFilter");
    auto* kind = monitor.findChild<QComboBox*>("kindFilter");
    unit->setValue(2);
    EXPECT_EQ(rowsOf(*monitor.records(), CBusMonitor::OutcomeColumn), (std::vector<std::string>{"sent", "time-out"}));
    // Unit 0 stands for every unit. The export further down relies on it, as it expects replies of
    // both unit 1 and unit 2.
    unit->setValue(0);
    kind->setCurrentText("Failures");
    EXPECT_EQ(rowsOf(*monitor.records(), CBusMonitor::OutcomeColumn), (std::vector<std::string>{"time-out"}));
    // This filter stays set for both exports, so two of the four records are written: the answer
    // of unit 1 and the time-out of unit 2.
    kind->setCurrentText("Replies");

    QTemporaryDir folder;
    ui::FileOpenScript files;
    const QString csvPath = folder.filePath("records.csv");
    // The path must be scripted before the button is clicked, because the click asks for a file
    // and takes this as the user's choice.
    files.scriptChoice(csvPath);
    QTest::mouseClick(monitor.findChild<QPushButton*>("export"), Qt::LeftButton);
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_TRUE(files.requests()[0].toSave);
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    // One heading line and the two replies. The text export below has no heading, so its line
    // count equals the row count.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "time,direction,unit,function,meaning,outcome,bytes");
    // Only the end of the line is compared because the time at its start differs from run to run.
    // Meaning and outcome are quoted, the other columns are not.
    EXPECT_TRUE(lines[1].endsWith(",reply,1,0,\"read coils 1-8 of slave 1\",\"answer\",01 01 00 00 00 08")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",reply,2,0,\"read coils 1-8 of slave 2\",\"time-out\",02 01 00 00 00 08")) << lines[2].toStdString();

    // As text, row by row what the window shows.
    const QString textPath = folder.filePath("records.txt");
    ASSERT_TRUE(monitor.exportTo(textPath).isEmpty());
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList textLines = QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(textLines.size(), monitor.records()->rowCount());
    for (int row = 0; row < textLines.size(); ++row)
        EXPECT_TRUE(textLines[row].startsWith(monitor.records()->item(row, CBusMonitor::TimeColumn)->text() + " <- slave"));
    // exportTo() returns an empty text on success and a message on failure, here because the
    // folder does not exist.
    EXPECT_FALSE(monitor.exportTo(folder.filePath("no/such/folder.txt")).isEmpty());
}

TEST(BusMonitor, PausedItKeepsTheNewestAndCountsWhatItDropped)
{
    // With room for 3, pushing units 1 to 5 pushes out the oldest two: 1 and 2 are counted as
    // dropped, while 3, 4 and 5 wait in the queue.
    auto queue = std::make_shared<tessaro::BusRecordQueue>(3);
    CBusMonitor monitor(nullptr, queue);
    auto* pause = monitor.findChild<QPushButton*>("pause");
    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_TRUE(pause->isChecked());
    for (uint8_t unit = 1; unit <= 5; ++unit)
        queue->push(record(unit, corvex::FrameDirection::Request, corvex::FrameOutcome::Sent));
    // While paused, this adds no rows but still brings the dropped count up to date.
    monitor.takeRecords();
    EXPECT_EQ(monitor.records()->rowCount(), 0);
    EXPECT_EQ(monitor.findChild<QLabel*>("dropped")->text().toStdString(),
              "2 record(s) dropped: the window could not keep up");
    // Releasing the button brings in the waiting records by itself, without another takeRecords()
    // from the test.
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_EQ(rowsOf(*monitor.records(), CBusMonitor::UnitColumn), (std::vector<std::string>{"3", "4", "5"}));
    QTest::mouseClick(monitor.findChild<QPushButton*>("clear"), Qt::LeftButton);
    EXPECT_EQ(monitor.records()->rowCount(), 0);
}

} // namespace
