// The services that tests replace (message boxes, file dialog, process start) and the
// helpers for blocking work (wait cursor, pause that repaints).
#include "ui/file_open_service.h"
#include "ui/message_service.h"
#include "ui/pause.h"
#include "ui/process_service.h"
#include "ui/wait_cursor.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using ui::MessageAnswer;

// The second call leaves the caption empty and still records "UiTests", the program name in this
// test binary.
TEST(MessageRecorder, RecordsBoxesWithTheProgramNameAsDefaultCaption)
{
    ui::MessageRecorder messages;
    ui::showMessage(nullptr, "Failed to open COM port.", "COM Failure");
    ui::showMessage(nullptr, "Open IP failed", {}, ui::MessageIcon::Warning);

    // ASSERT rather than EXPECT: with fewer than two boxes recorded, the indexing below would read
    // past the end.
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[0].text, "Failed to open COM port.");
    EXPECT_EQ(messages.shown()[0].caption, "COM Failure");
    EXPECT_EQ(messages.shown()[0].buttons, ui::MessageButtons::Ok);
    EXPECT_EQ(messages.shown()[1].caption, "UiTests");
    EXPECT_EQ(messages.shown()[1].icon, ui::MessageIcon::Warning);
}

// Scripted answers are used up in order, one per box; once they are gone, each box gives its own
// default. "fourth" names no default and yields Yes, so that is what askYesNo falls back on.
TEST(MessageRecorder, AnswersFromItsScriptThenWithEachBoxDefault)
{
    ui::MessageRecorder messages;
    messages.scriptAnswer(MessageAnswer::No);
    messages.scriptAnswer(MessageAnswer::Yes);

    // Both scripted answers go against the default (Yes for "first", No for "second"), so a
    // recorder that ignored its script would fail here.
    EXPECT_EQ(ui::askYesNo(nullptr, "first"), MessageAnswer::No);
    EXPECT_EQ(ui::askYesNo(nullptr, "second", {}, MessageAnswer::No), MessageAnswer::Yes);
    EXPECT_EQ(ui::askYesNo(nullptr, "third", {}, MessageAnswer::No), MessageAnswer::No);
    EXPECT_EQ(ui::askYesNo(nullptr, "fourth"), MessageAnswer::Yes);
    // A default that the buttons cannot give falls back to the first button.
    EXPECT_EQ(ui::messageBox(nullptr, {"fifth", {}, ui::MessageIcon::None, ui::MessageButtons::YesNo,
                                       MessageAnswer::Ok}),
              MessageAnswer::Yes);
    // Boxes answered by the script and by default are recorded alike.
    EXPECT_EQ(messages.shown().size(), 5u);
}

// showMessage offers just Ok, so a scripted Yes cannot be given. The recorder ends the process and
// names the answer and the box's text, which EXPECT_DEATH looks for in the child's error output.
TEST(MessageRecorderDeathTest, AnAnswerTheBoxCannotGiveStopsTheTest)
{
    // In this style the child runs the test program anew instead of going on from a bare fork,
    // which would carry over one thread only.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ui::MessageRecorder messages;
    messages.scriptAnswer(MessageAnswer::Yes);
    EXPECT_DEATH(ui::showMessage(nullptr, "Invalid Parity"), "Yes does not fit the box \"Invalid Parity\"");
}

// A count of exactly one in `outer` shows two things: the inner box did not reach it, and it was
// back in charge once `inner` was destroyed.
TEST(MessageRecorder, AnInnerRecorderTakesOverUntilItEnds)
{
    ui::MessageRecorder outer;
    {
        ui::MessageRecorder inner;
        ui::showMessage(nullptr, "inner");
        EXPECT_EQ(inner.shown().size(), 1u);
    }
    ui::showMessage(nullptr, "outer");
    ASSERT_EQ(outer.shown().size(), 1u);
    EXPECT_EQ(outer.shown()[0].text, "outer");
}

// The program's own box, answered by keys from a timer inside its modal loop.
TEST(QtMessageBox, ShowsTheRequestAndAnswersWithTheKeyPressed)
{
    // One box to show, the key pressed in it and the answer that key must give.
    struct Case {
        ui::MessageButtons buttons;
        MessageAnswer defaultAnswer;
        Qt::Key key;
        MessageAnswer expected;
    };
    // Return takes the default button, so it gives No in one case and Yes in the next; Escape
    // gives No even where Yes is the default.
    const Case cases[] = {
        {ui::MessageButtons::YesNo, MessageAnswer::No, Qt::Key_Return, MessageAnswer::No},
        {ui::MessageButtons::YesNo, MessageAnswer::Yes, Qt::Key_Return, MessageAnswer::Yes},
        {ui::MessageButtons::YesNo, MessageAnswer::Yes, Qt::Key_Escape, MessageAnswer::No},
        {ui::MessageButtons::Ok, MessageAnswer::Ok, Qt::Key_Return, MessageAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        QString caption;
        int buttons = 0;
        Qt::CursorShape cursor = Qt::BlankCursor;
        // messageBox blocks until the box closes, so the key press has to be queued first. The
        // timer fires once the modal loop runs, and the locals it captures by reference outlive
        // that call.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves just this lambda, ahead of the lines that dereference `box`.
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            buttons = static_cast<int>(box->buttons().size());
            cursor = QGuiApplication::overrideCursor()->shape();
            QTest::keyClick(box, c.key);
        });
        // Set before the box opens, so that the box has a busy cursor to replace with the arrow
        // and to bring back when it closes.
        ui::WaitCursor busy;
        const MessageAnswer answer = ui::messageBox(
            nullptr, {"Overwrite?", {}, ui::MessageIcon::Question, c.buttons, c.defaultAnswer});
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(caption, "UiTests");
        EXPECT_EQ(buttons, c.buttons == ui::MessageButtons::Ok ? 1 : 2);
        EXPECT_EQ(cursor, Qt::ArrowCursor) << "a box waiting for the user shows the pointer";
        // `busy` is still in scope here, so the wait cursor must be showing again.
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
}

// One choice is scripted for two requests: the first gets the path, the second gets nullopt, the
// same result as a cancelled dialog. Both requests are recorded.
TEST(FileOpenScript, AnswersScriptedChoicesThenCancels)
{
    ui::FileOpenScript files;
    files.scriptChoice(QString("/tmp/410.hex"));
    const ui::FileOpenRequest request{{}, "410.hex", "Firmware Files (*.hex *.bin)", "hex"};

    EXPECT_EQ(ui::chooseFileToOpen(nullptr, request), QString("/tmp/410.hex"));
    EXPECT_EQ(ui::chooseFileToOpen(nullptr, request), std::nullopt);
    ASSERT_EQ(files.requests().size(), 2u);
    EXPECT_EQ(files.requests()[0].initialPath, "410.hex");
    EXPECT_EQ(files.requests()[0].nameFilter, "Firmware Files (*.hex *.bin)");
}

// Return must accept the file the dialog opened with, without any typing, and Escape must give
// nullopt.
TEST(QtFileDialog, OpensAtTheInitialFileAndReturnsTheChoice)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString image = directory.filePath("410.hex");
    QFile file(image);
    // Opening for writing creates an empty file, so the initial path names a file that exists when
    // Return confirms it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const ui::FileOpenRequest request{{}, image, "Firmware Files (*.hex *.bin)", "hex"};

    for (const bool confirm : {true, false}) {
        QStringList filters;
        // Queued before the blocking call, as in the message box test, so that it runs inside the
        // dialog's own loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            // keyClick delivers to the widget it is given, so the key goes to the one with the
            // focus, or to the dialog itself when none has it.
            QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(focus, confirm ? Qt::Key_Return : Qt::Key_Escape);
        });
        const std::optional<QString> chosen = ui::chooseFileToOpen(nullptr, request);
        EXPECT_EQ(filters, QStringList{"Firmware Files (*.hex *.bin)"});
        if (confirm)
            EXPECT_EQ(chosen, image);
        else
            EXPECT_EQ(chosen, std::nullopt);
    }
}

// The scripted failure is used by the first launch only; the second succeeds. Both are recorded,
// the failed one included.
TEST(ProcessRecorder, RecordsLaunchesAndScriptedFailures)
{
    ui::ProcessRecorder processes;
    processes.scriptFailure("no such program");
    // The space and the ';' in the second argument must come back inside one element of the
    // recorded list.
    const ui::ProgramLaunch launch{"/opt/riftup", {"/p=/dev/ttyUSB0", "/f=a file; rm -rf x"}};

    const ui::StartResult failed = ui::startProgram(launch);
    // A StartResult converts to false on failure and then carries the reason in `error`.
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error, "no such program");
    EXPECT_TRUE(ui::startProgram(launch));
    ASSERT_EQ(processes.launches().size(), 2u);
    EXPECT_EQ(processes.launches()[1].arguments, launch.arguments);
}

// touch creates one file per argument, so the directory listing shows how the argument arrived.
TEST(StartProgram, PassesEachArgumentVerbatimWithoutAShell)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // Were this run through a shell, the name would split at the space and the ';'.
    const QString name = directory.filePath("image 1.hex; touch injected $(id)");
    ASSERT_TRUE(ui::startProgram({"touch", {name}}));

    // startProgram can return before touch has done its work, so the test polls every 10 ms for at
    // most 5 seconds.
    const QDeadlineTimer deadline(5000);
    while (!QFileInfo::exists(name) && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_TRUE(QFileInfo::exists(name));
    // Exactly one file with the whole name; a split argument would have left several or
    // differently named ones.
    EXPECT_EQ(QDir(directory.path()).entryList(QDir::Files), QStringList{QFileInfo(name).fileName()});
}

TEST(StartProgram, ReportsAProgramThatCannotStart)
{
    const ui::StartResult missing = ui::startProgram({"/nonexistent/riftup", {}});
    EXPECT_FALSE(missing);
    // Only the start of the text is compared; the reason after the colon is left open.
    EXPECT_TRUE(missing.error.startsWith("Could not start /nonexistent/riftup: ")) << qPrintable(missing.error);
    EXPECT_FALSE(ui::startProgram({"", {}}));
}

TEST(WaitCursor, ShowsTheBusyCursorForItsScopeOnly)
{
    // overrideCursor() is null while no override is set. A cursor left over from an earlier test
    // would fail here and not blur the checks below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        ui::WaitCursor busy;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Counts paint events and draws nothing, so a rising count means that the event loop delivered a
// repaint.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(PauseWithRepaint, WindowsRepaintDuringThePause)
{
    PaintCounter widget;
    widget.resize(50, 50);
    widget.show();
    // Waits for the window to appear first, so that its opening paint falls before the count is
    // taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const int before = widget.paints;

    // update() only queues a repaint. The count can rise only if pauseWithRepaint handles events
    // during its 60 ms; a plain sleep would leave it unchanged.
    widget.update();
    ui::pauseWithRepaint(std::chrono::milliseconds(60));
    EXPECT_GT(widget.paints, before);
}

} // namespace
