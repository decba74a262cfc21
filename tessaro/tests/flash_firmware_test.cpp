// "Flash Firmware" from the Advanced tab through the real updater: the question first, the
// link let go, the updater started beside the program with the path as one argument, the
// module's tabs gone, and the updater's window showing its output, progress and end. The
// module's side is a firmware receiver on the module's own address.
#include "advanced.h"
#include "updater_window.h"
#include "window_fixture.h"

#include <tessaro/range_constraints.h>
#include <tessaro/updater_frames.h>


#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <map>

namespace {

using namespace std::chrono_literals;

// Address to byte, and the file that holds them as Intel HEX records.
using Firmware = std::map<uint16_t, uint8_t>;

// Writes each byte as a record of its own, so the count of records equals the count of bytes; the
// tests rely on that when they count frames. The map is ordered, so the addresses ascend.
QByteArray intelHex(const Firmware& firmware)
{
    QByteArray text;
    for (auto [address, value] : firmware) {
        // The leading 1 is the record's length field; the record type is 0 and adds nothing. For
        // address 0x0800 and value 0x11 the sum is 1 + 8 + 0 + 0x11 = 0x1A, and the checksum
        // written is 0x100 - 0x1A = E6.
        const int sum = 1 + (address >> 8) + (address & 0xFF) + value;
        // The outer mask matters when the low byte of the sum is 0: 0x100 - 0 would otherwise
        // print as three digits, "100", instead of "00".
        text += QString::asprintf(":01%04X00%02X%02X\n", address, value, (0x100 - (sum & 0xFF)) & 0xFF).toLatin1();
    }
    return text + ":00000001FF\n";
}

// Finds the updater's window by its object name among the top-level widgets, the way a user would
// find it on the screen. A hidden window is passed over, and null means that none is showing.
UpdaterWindow* updaterWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(UpdaterWindow::kObjectName) && widget->isVisible())
            return qobject_cast<UpdaterWindow*>(widget);
    return nullptr;
}

// Shared ground for the flash tests: a temporary folder for the firmware files, a way to the
// Advanced tab of a module, and one call that goes through field, question and button. The tests
// for serial lines and TCP derive from it.
class FlashFirmware : public TessaroWindow {
protected:
    void SetUp() override
    {
        // A loopback address of this test's own: the updater reaches the module on a fixed
        // port, which another test or a demo may hold on another address at the same time.
        // Short enough that address and port fit the Host tab's address field.
        tcpHost = "127." + std::to_string(10 + getpid() % 90) + ".0.1";
        // Every file the updater is given lies in this folder, so a test without it could only
        // fail later and less clearly.
        ASSERT_TRUE(folder.isValid());
    }

    void TearDown() override
    {
        // Unlike updaterWindow() this takes hidden windows too, so none is left for the next test
        // to find. The list is a copy, so deleting while looping over it is sound. It runs before
        // the base class takes its own part down.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String(UpdaterWindow::kObjectName))
                delete widget;
        TessaroWindow::TearDown();
    }

    void showAdvancedTab(uint16_t model)
    {
        // The first list holds modules on the serial line, the second those reached over TCP; here
        // there is only one, at slave ID 1, the ID that linkOpen() also reads.
        startWindow({}, {{model, 1}});
        openTcp();
        readModule(1);
        // The Advanced page exists only once a module has been read, so it is checked before
        // advanced() dereferences it.
        ASSERT_NE(window->page(TAB_ADVANCED), nullptr);
        selectTab(TAB_ADVANCED);
    }

    // Looks the page up on each call, because a flash takes the module's tabs away and reading a
    // module again may bring new ones. It must only be called while the Advanced tab is there.
    Advanced& advanced() const { return *qobject_cast<Advanced*>(window->page(TAB_ADVANCED)); }

    QString writeFile(const QString& name, const QByteArray& text)
    {
        // The file is closed when the QFile goes out of scope at the return, so its text is on
        // disk before the updater opens the path.
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QString writeFirmware(const QString& name, const Firmware& firmware) { return writeFile(name, intelHex(firmware)); }

    // Goes the user's way: path into the field, then the button. An empty path stands for a user
    // who chose no file.
    void flash(const QString& path, ui::MessageAnswer answer = ui::MessageAnswer::Yes)
    {
        advanced().control<QLineEdit>(Advanced::kFirmwarePathId)->setText(path);
        // The answer has to be waiting before the click, because the question comes up while the
        // click is still being handled.
        messages.scriptAnswer(answer);
        click(*advanced().control<QPushButton>(Advanced::kFlashId));
    }

    // Asks the module at slave ID 1 for one holding register, so a link counts as open only if an
    // answer really comes back through it. The two bytes hold the one 16-bit register.
    bool linkOpen() const
    {
        uint8_t bytes[2];
        return window->session().link().Read(1, HOLDING_REGISTERS, tessaro::kFirstConstraintRegister, 1, bytes) > 0;
    }

    QTemporaryDir folder;
};

// The model decides which updater is started and on which port it expects the module. The name is
// checked against the end of the window's title.
struct TcpCase {
    uint16_t model;
    uint16_t port;
    const char* updater;
};

class FlashOverTcp : public FlashFirmware, public testing::WithParamInterface<TcpCase> {};

TEST_P(FlashOverTcp, SendsTheFileThroughTheUpdaterAndShowsItsWorkInAWindowOfItsOwn)
{
    const TcpCase& c = GetParam();
    showAdvancedTab(c.model);
    // The receiver has to listen before the flash starts, or the updater would find nobody on its
    // port.
    if (velkorsim::Status receiving = simulator.takeFirmwareOverTcp(tcpEndpoint, {c.port}); !receiving) {
        // The updater's port is fixed; below 1024 only root may listen on it (CI runs as root).
        if (c.port < 1024 && geteuid() != 0)
            GTEST_SKIP() << "port " << c.port << " needs root: " << receiving.error();
        FAIL() << receiving.error();
    }
    // Addresses both updaters send over TCP.
    const Firmware firmware{{0x0800, 0x11}, {0x0900, 0x22}, {0x0901, 0x33}, {0x18FF, 0x44}};
    // As srec_cat writes a file: an extended address record first and a start address record
    // last; and a byte above 64 KiB, which no module takes, over the low 16 bits of 0x0900.
    const QByteArray beyond = ":020000040001F9\n:01090000EE08\n:0400000500000800EF\n:00000001FF\n";
    // The plain end record is swapped for the longer ending, so the file still has just one end
    // record. The address record in front sets the upper bits to 0 and moves nothing.
    const QByteArray hex = ":020000040000FA\n" + intelHex(firmware).replace(":00000001FF\n", beyond);
    // Blanks, quotes, a ";" and "$()": a shell would have split or run them.
    const QString path = writeFile(QStringLiteral("new \"fw\"; $(true) -x.hex"), hex);
    flash(path);

    // Exactly one message: the question, and no error after it.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Are you sure you want to update your device's firmware?");
    EXPECT_EQ(messages.shown()[0].caption, "Warning!");
    EXPECT_EQ(messages.shown()[0].buttons, ui::MessageButtons::YesNo);
    // With No as the default, pressing Enter without reading does not start a flash.
    EXPECT_EQ(messages.shown()[0].defaultAnswer, ui::MessageAnswer::No);
    EXPECT_EQ(messages.shown()[0].icon, ui::MessageIcon::Warning);

    UpdaterWindow* updater = updaterWindow();
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(updater->windowTitle().endsWith(QLatin1String(c.updater)));
    // The module's tabs go with its link, so only the Host tab is left, and it becomes the current
    // one.
    EXPECT_TRUE(waitUntil([&] { return tabTypes() == std::vector<TabType>{TAB_HOST}; }, 2s));
    EXPECT_EQ(window->tabs()->currentIndex(), 0);

    QSignalSpy finished(updater, &UpdaterWindow::updaterFinished);
    ASSERT_TRUE(finished.wait(30000)) << updater->output().toPlainText().toStdString();
    // The signal's first argument is the updater's exit status. The output is added to a failure,
    // since it holds the updater's own account.
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0) << updater->output().toPlainText().toStdString();
    EXPECT_TRUE(updater->status().text().contains("exit status 0"));
    // The same count the window's bar is measured against, worked out from the file: one frame for
    // each of the 4 bytes sent and 3 that carry no file data, 7 in all. The address records and
    // the byte above 64 KiB add none.
    const std::optional<size_t> frames = tessaro::updaterFrameCount(path.toStdString(), c.model, true);
    ASSERT_EQ(frames, 2u + firmware.size() + 1u);
    EXPECT_EQ(updater->progress().maximum(), static_cast<int>(*frames));
    EXPECT_EQ(updater->progress().value(), static_cast<int>(*frames));
    // The updater prints one such line per frame, so its own output has to agree with the bar.
    EXPECT_EQ(updater->output().toPlainText().count("Sent :"), static_cast<qsizetype>(*frames));
    // The byte out of range is reported and left out, yet the flash still ends with exit status 0.
    EXPECT_TRUE(updater->output().toPlainText().contains("1 byte of " + path + " lies outside 0x"));

    // The module records the transfer once the updater has hung up.
    ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(simulator.receivedFirmware(tcpIds.at(0))); }, 5s));
    const auto received = simulator.receivedFirmware(tcpIds.at(0));
    EXPECT_TRUE(received->complete());
    EXPECT_TRUE(received->faults.empty());
    // Only frames with file data count here, so the three others of the seven are not among them.
    EXPECT_EQ(received->dataFrames, firmware.size());
    for (auto [address, value] : firmware)
        EXPECT_EQ(received->image.at(address), value) << address;
}

// Port 502 is below 1024, so the second case is skipped when the tests run without root.
INSTANTIATE_TEST_SUITE_P(BothUpdaters, FlashOverTcp,
                         testing::Values(TcpCase{410, 4030, "velriftup"}, TcpCase{110, 502, "riftup"}));

struct LineCase {
    uint16_t model;
    const char* updater;
};

class FlashOnALine : public FlashFirmware, public testing::WithParamInterface<LineCase> {};

// The same flash over a serial line shared by two modules: the updater must reach the one that was
// read and leave the other alone.
TEST_P(FlashOnALine, TheAddressedModuleReceivesTheFileThroughTheRealUpdater)
{
    const LineCase& c = GetParam();
    // The module to flash is at slave ID 2 and becomes lineIds.at(0); the one at slave ID 3 is a
    // bystander, lineIds.at(1).
    startWindow({{c.model, 2}, {420, 3}});
    openLine();
    readModule(2);
    ASSERT_NE(window->page(TAB_ADVANCED), nullptr);
    selectTab(TAB_ADVANCED);
    // The first two addresses lie below 0x0800, where the range for TCP begins; over the line they
    // must arrive as well. The explicit 0x00 differs from the 0xFF of untouched memory, so leaving
    // it out would be noticed.
    const Firmware firmware{{0x0003, 0x5A}, {0x0400, 0x00}, {0x0401, 0x7E}, {0x18FF, 0xA5}};
    flash(writeFirmware(QStringLiteral("line firmware.hex"), firmware));

    UpdaterWindow* updater = updaterWindow();
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(updater->windowTitle().endsWith(QLatin1String(c.updater)));
    QSignalSpy finished(updater, &UpdaterWindow::updaterFinished);
    ASSERT_TRUE(finished.wait(30000)) << updater->output().toPlainText().toStdString();
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0) << updater->output().toPlainText().toStdString();
    EXPECT_EQ(updater->progress().value(), updater->progress().maximum());

    auto received = simulator.receivedFirmware(lineIds.at(0));
    ASSERT_TRUE(received) << received.error();
    EXPECT_TRUE(received->complete());
    EXPECT_TRUE(received->faults.empty());
    // The whole memory is compared, not just the four bytes: everything else must still read 0xFF,
    // so a byte written to a wrong address fails the test.
    std::vector<uint8_t> expected(velkorsim::firmware::kModuleMemorySize, 0xFF);
    for (auto [address, value] : firmware)
        expected.at(address) = value;
    EXPECT_EQ(received->image, expected);
    EXPECT_FALSE(simulator.receivedFirmware(lineIds.at(1))) << "the module at slave ID 3 took frames for 2";
}

INSTANTIATE_TEST_SUITE_P(BothUpdaters, FlashOnALine,
                         testing::Values(LineCase{410, "velriftup"}, LineCase{110, "riftup"}));

// One file the updater will not send, with the words it must give for it.
struct RefusedCase {
    const char* what;
    QByteArray hex;
    const char* reason;  // what the updater says of the file after its path
};

class FlashRefusedFile : public FlashFirmware, public testing::WithParamInterface<RefusedCase> {};

// The updater reads the file before it touches the module; one it refuses has sent nothing,
// and the window's last line says so with it, while the bar agrees that no frame went out.
TEST_P(FlashRefusedFile, EndsTheWindowWithNothingSentAsTheUpdaterSays)
{
    const RefusedCase& c = GetParam();
    SCOPED_TRACE(c.what);
    showAdvancedTab(110);
    const QString path = writeFile(QStringLiteral("refused.hex"), c.hex);
    // Whether the count comes back empty or as zero, it means no frame, so both are accepted.
    EXPECT_EQ(tessaro::updaterFrameCount(path.toStdString(), 110, true).value_or(0), 0u);
    flash(path);

    UpdaterWindow* updater = updaterWindow();
    ASSERT_NE(updater, nullptr);
    // The updater may have ended already while the window came up: it stops at once.
    ASSERT_TRUE(waitUntil([&] { return !updater->running(); }, 30s));
    const QString output = updater->output().toPlainText();
    // The message names the program, then the full path, then the reason; matching them in one
    // piece also proves that the path arrived unchanged.
    EXPECT_TRUE(output.contains("riftup: " + path + c.reason)) << output.toStdString();
    EXPECT_EQ(updater->status().text().toStdString(),
              "The updater ended with exit status 2: it sent nothing to the module, for the reason it gives above. "
              "Reconnect on the Host PC Configuration tab.");
    EXPECT_EQ(output.count("Sent :"), 0);
    EXPECT_EQ(updater->progress().value(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, FlashRefusedFile,
    testing::Values(RefusedCase{"damaged", ":0409000001020304E9\n:04001000010203\n:00000001FF\n",
                                ", line 2: data byte 4 of 4 runs past the end of the line; nothing was sent"},
                    RefusedCase{"nothing for the module", intelHex({{0x0100, 0x01}}),
                                " holds no data for 0x0800-0x7FFF; nothing was sent"}));

// Two settings the updater cannot work with: no module chosen, and no file. Each must end in an
// error message with the link closed, no updater window and the tabs as they were.
TEST_F(FlashFirmware, RefusesALinkTheUpdaterCannotUseAfterClosingItAndKeepsTheTabs)
{
    struct Case {
        const char* what;
        int slaveId;
        bool withFile;
    };
    showAdvancedTab(410);
    const QString path = writeFirmware(QStringLiteral("410.hex"), {{0x0100, 0x01}});
    for (const Case& c : {Case{"no module chosen", -1, true}, Case{"no file", 1, false}}) {
        SCOPED_TRACE(c.what);
        // A refused flash leaves the link closed, so each round opens it again directly, without
        // the Host tab and so without touching the tabs.
        ASSERT_EQ(window->session().link().Open(("varnholt_tcp://" + tcpAddress).data()), 0);
        messages.clear();
        // Only the slave ID changes; model and firmware are handed back as they are, so the
        // refusal can come only from the missing module or the missing file.
        window->session().setModule(c.slaveId, window->session().model(), window->session().firmware());
        const auto tabsBefore = tabTypes();
        flash(c.withFile ? path : QString());
        // Message 0 is the question, answered with Yes; message 1 is the refusal.
        ASSERT_EQ(messages.shown().size(), 2u);
        EXPECT_EQ(messages.shown()[1].text, "Invalid settings. Could not update firmware.");
        EXPECT_EQ(messages.shown()[1].caption, "Error");
        EXPECT_EQ(messages.shown()[1].icon, ui::MessageIcon::Error);
        EXPECT_FALSE(linkOpen());
        EXPECT_EQ(updaterWindow(), nullptr);
        EXPECT_EQ(tabTypes(), tabsBefore);
    }
}

// The link may be let go only after a Yes, so after a No the module must still answer and nothing
// else may have changed.
TEST_F(FlashFirmware, AnswerNoLeavesTheLinkAndTheTabs)
{
    showAdvancedTab(410);
    const auto tabsBefore = tabTypes();
    flash(writeFirmware(QStringLiteral("410.hex"), {{0x0100, 0x01}}), ui::MessageAnswer::No);
    EXPECT_TRUE(linkOpen());
    EXPECT_EQ(updaterWindow(), nullptr);
    EXPECT_EQ(tabTypes(), tabsBefore);
}

TEST_F(FlashFirmware, OneUpdaterAtATimeFlashFirmwareWaitsWhileOneRunsAndSaysWhy)
{
    showAdvancedTab(410);
    // Both lambdas go through advanced() each time, so they still look at the right page after the
    // module is read again below.
    auto flashUsable = [&] { return advanced().control<QPushButton>(Advanced::kFlashId)->isEnabled(); };
    auto noteShown = [&] { return advanced().controlWidget(Advanced::kUpdaterRunningId)->isVisible(); };
    EXPECT_TRUE(flashUsable());
    EXPECT_FALSE(noteShown());

    // An updater that stops at a prompt keeps running for as long as the test needs. An empty
    // string means it was started; otherwise the string is the reason it was not.
    ASSERT_EQ(window->startUpdater(updaterWaitingForAKey(folder)), QString());
    // The pointer turns null by itself when the window is deleted, which is how the test later
    // sees that it was replaced.
    QPointer<UpdaterWindow> first = window->updaterWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), window.get());
    EXPECT_FALSE(flashUsable());
    EXPECT_TRUE(noteShown());
    // The refusal sits in startUpdater() itself and not just in the disabled button.
    EXPECT_EQ(window->startUpdater(updaterWaitingForAKey(folder)), "A firmware update is still running.");
    // The page of a module read meanwhile knows it too.
    selectTab(TAB_MODULE);
    readModule(1);
    selectTab(TAB_ADVANCED);
    EXPECT_FALSE(flashUsable());
    EXPECT_TRUE(noteShown());
    EXPECT_EQ(advanced().control<QLabel>(Advanced::kUpdaterRunningId)->text(),
              "A firmware update is still running: \"Flash Firmware\" waits until its window says it has ended.");

    // Set up before the key is sent, so the signal that follows cannot be missed.
    QSignalSpy finished(first.data(), &UpdaterWindow::updaterFinished);
    // The key is sent only once the prompt is in the output, when the updater is really waiting
    // for it.
    ASSERT_TRUE(waitUntil([&] { return first->output().toPlainText().contains("Press any key"); }, 10s));
    QTest::keyClick(first, Qt::Key_X);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(flashUsable());
    EXPECT_FALSE(noteShown());

    // The next flash's window takes the place of the ended one's.
    flash(writeFirmware(QStringLiteral("410.hex"), {{0x0100, 0x01}}));
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }, 2s));
    int updaterWindows = 0;
    // Hidden windows are counted too, so an old one that was merely hidden would make this 2.
    for (QWidget* widget : QApplication::topLevelWidgets())
        updaterWindows += widget->objectName() == QLatin1String(UpdaterWindow::kObjectName);
    EXPECT_EQ(updaterWindows, 1);
    // Ended by the flash itself, not by the window's end while the updater still writes.
    EXPECT_TRUE(waitUntil([&] { return window->updaterWindow() == nullptr || !window->updaterWindow()->running(); }, 30s));
}

// A start that fails returns its reason as text and opens no window; the two reasons tell a
// missing file from one that may not be run.
TEST(UpdaterWindowStart, SaysWhyAnUpdaterCannotBeStartedAndNamesIt)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("velriftup"));
    EXPECT_EQ(UpdaterWindow::start({missing, {}, {}}),
              QStringLiteral("The firmware updater %1 cannot be started: it does not exist.").arg(missing));
    const QString notExecutable = folder.filePath(QStringLiteral("riftup"));
    // Opening the file for writing creates it without execute permission, which is all this case
    // needs; its content does not matter.
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(UpdaterWindow::start({notExecutable, {}, {}}),
              QStringLiteral("The firmware updater %1 cannot be started: it is not an executable file.").arg(notExecutable));
    EXPECT_EQ(updaterWindow(), nullptr);
}

// Runs the updater's window without a main window, so the test turns the event loop itself and
// deletes the window at the end.
TEST(UpdaterWindowStart, AKeyPressedInTheWindowAnswersTheUpdatersWaitAfterASerialFailure)
{
    QTemporaryDir folder;
    ASSERT_EQ(UpdaterWindow::start(updaterWaitingForAKey(folder)), QString());
    UpdaterWindow* window = updaterWindow();
    ASSERT_NE(window, nullptr);
    QSignalSpy finished(window, &UpdaterWindow::updaterFinished);
    const auto waitingForKey = [&] { return window->output().toPlainText().contains("Press any key to exit."); };
    // Output reaches the window only while events are processed, so the loop keeps processing
    // them; the deadline ends it if the prompt never comes.
    const QDeadlineTimer deadline(10s);
    while (!waitingForKey() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    ASSERT_TRUE(waitingForKey()) << window->output().toPlainText().toStdString();
    // The failure has already happened, but the process stays until a key answers it.
    EXPECT_TRUE(window->running());

    QTest::keyClick(window, Qt::Key_X);
    ASSERT_TRUE(finished.wait(5000));
    // The exit status comes from the failure; the key only lets the updater end.
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(window->status().text().contains("exit status 1"));
    delete window;
}

} // namespace
