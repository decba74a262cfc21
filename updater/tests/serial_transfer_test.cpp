// The serial path against the simulated module on a pseudo-terminal: the real port code,
// the real line settings, the module's own frame checks.
#include "serial_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include "frame.h"
#include "test_support.h"
#include "velkorsim_firmware/firmware_receiver.h"

namespace varnholt::updater {
namespace {

using namespace std::chrono_literals;
using fixtures::RunRecord;
using velkorsim::firmware::FirmwareReceiver;
using velkorsim::firmware::ReceivedTransfer;
using velkorsim::firmware::ReceiverSettings;

// The receiver lives as long as the returned pointer, so a test keeps it through the run and asks
// it afterwards what arrived. The unit and baud rate have to match those the test hands to
// runSerialPath.
std::unique_ptr<FirmwareReceiver> moduleOnLine(std::uint8_t unit, unsigned baud) {
    ReceiverSettings settings;
    settings.unitAddress = unit;
    settings.lineBaudRate = baud;
    return FirmwareReceiver::onPseudoTerminal(settings);
}

// The pauses of a complete serial run in order: 2000 ms for each of the two start frames, 2 ms for
// each data frame, then a last one of 500 ms. With 300 data frames that makes 303 entries.
std::vector<std::chrono::milliseconds> expectedPauses(std::size_t dataFrames) {
    std::vector<std::chrono::milliseconds> pauses{2000ms, 2000ms};
    pauses.insert(pauses.end(), dataFrames, 2ms);
    pauses.push_back(500ms);
    return pauses;
}

TEST(SerialTransfer, ProgramsTheStandardRange) {
    auto module = moduleOnLine(1, 9600);
    const FirmwareImage image = fixtures::patternImage(0x8000);
    RunRecord run;
    const auto result = runSerialPath({"com1", module->linePath(), 9600, 1, kStandardSerialRange}, image,
                                      run.environment());
    const ReceivedTransfer received = module->waitUntilIdle(5s);

    EXPECT_EQ(result, TransferResult::Completed);
    // front() is evaluated only when the assertion fails, so an empty fault list is not read.
    ASSERT_TRUE(received.faults.empty()) << received.faults.front().reason;
    EXPECT_EQ(received.startFrames, 2u);
    EXPECT_EQ(received.image, fixtures::expectedModuleMemory(image, 0x18FF, 0x0003));
    // Addresses go downwards. patternImage puts 0x11 at 0x18FF and 0x15 at 0x0003, neither of them
    // the empty byte, so both ends of the range get a data frame of their own.
    EXPECT_EQ(received.dataAddresses.front(), 0x18FF);
    EXPECT_EQ(received.dataAddresses.back(), 0x0003);
    EXPECT_EQ(received.endFrameData, 0x00);
    // The sequence is one byte wide. Of the 6397 addresses in the range, 25 hold 0xFF and are
    // skipped, which leaves 6372 data frames and an end sequence of 6372 mod 256 = 228.
    EXPECT_EQ(received.endFrameSequence, static_cast<std::uint8_t>(received.dataFrames));
    EXPECT_EQ(run.pauses, expectedPauses(received.dataFrames));
    EXPECT_TRUE(run.out.starts_with("Sent : FF FF FF 00 01 38 ;\nSent : FF FF FF 00 01 38 ;\nSent : 18 FF "));
    EXPECT_TRUE(run.out.ends_with(frameEcho(makeEndFrame(0, received.dataFrames, 1)) + "  "));
    EXPECT_EQ(run.err, "");
}

TEST(SerialTransfer, The918xLayoutReachesAddressZero) {
    auto module = moduleOnLine(247, 57600);
    const FirmwareImage image = fixtures::patternImage(0x8000);
    RunRecord run;
    // The first field is the name that printed messages use; the second is the path that gets
    // opened.
    runSerialPath({"/dev/x", module->linePath(), 57600, 247, k918xSerialRange}, image, run.environment());
    const ReceivedTransfer received = module->waitUntilIdle(5s);
    ASSERT_TRUE(received.faults.empty()) << received.faults.front().reason;
    EXPECT_EQ(received.image, fixtures::expectedModuleMemory(image, 0x7F00, 0x0000));
    // The pattern byte at address 0 is 0x00, which is data and not the empty 0xFF, so it travels
    // in a data frame and comes last.
    EXPECT_EQ(received.dataAddresses.back(), 0x0000);
}

TEST(SerialTransfer, SequenceWrapsAndEmptyImagesStillFrameTheTransfer) {
    // 300 data frames wrap the one-byte sequence once: 300 - 256 = 44. With no data at all, the
    // two start frames and the end frame are still sent and the end sequence is 0.
    const struct {
        std::size_t bytes;
        std::uint8_t endSequence;
    } cases[] = {{300, 44}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto module = moduleOnLine(2, 19200);
        FirmwareImage image(0x8000, kEmptyByte);
        // The remainder is at most 199, so no byte written here equals the empty value and the
        // data frame count must equal c.bytes. The highest address used is 0x022B, inside the
        // range.
        for (std::size_t i = 0; i < c.bytes; ++i) image[0x0100 + i] = static_cast<std::uint8_t>(i % 200);
        RunRecord run;
        runSerialPath({"com2", module->linePath(), 19200, 2, kStandardSerialRange}, image, run.environment());
        const ReceivedTransfer received = module->waitUntilIdle(5s);
        ASSERT_TRUE(received.faults.empty()) << received.faults.front().reason;
        EXPECT_EQ(received.startFrames, 2u);
        EXPECT_EQ(received.dataFrames, c.bytes);
        EXPECT_EQ(received.endFrames, 1u);
        EXPECT_EQ(received.endFrameSequence, c.endSequence);
        EXPECT_EQ(received.image, fixtures::expectedModuleMemory(image, 0x18FF, 0x0003));
    }
}

TEST(SerialTransfer, PortFailuresSayWhichStepFailedAndSendNothing) {
    const fixtures::TempDir dir;
    const auto notATerminal = dir.write("plain-file", "");
    auto module = moduleOnLine(1, 9600);
    // Another program of the suite holding the line: the port is not shared.
    const int holder = open(module->linePath().c_str(), O_RDWR | O_NOCTTY);
    // A flock lock belongs to the open file description, so a second open of the line conflicts
    // with it even within one process. That is why the expected message names getpid().
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    const struct {
        std::string device;
        const char* text;
        std::string reason;  // part of what the error stream says
    } cases[] = {
        {"/dev/ttyS254", "Unable to open com255.\n\nPress any key to exit.", "/dev/ttyS254"},
        {module->linePath(), "Unable to open com255.\n\nPress any key to exit.",
         "port in use by PID " + std::to_string(getpid()) + " ("},
        {notATerminal.string(), "GetCommState failure.\n\nPress any key to exit.", notATerminal.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        RunRecord run;
        const auto result = runSerialPath({"com255", c.device, 9600, 1, kStandardSerialRange},
                                          FirmwareImage(0x8000, 0x00), run.environment());
        EXPECT_EQ(result, TransferResult::Failed);
        EXPECT_EQ(run.out, c.text);
        EXPECT_EQ(run.keyPresses, 1);
        EXPECT_TRUE(run.pauses.empty());
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    close(holder);
    // The module lives through all three cases, so this count covers the run that was refused
    // because of the lock as well.
    EXPECT_EQ(module->waitUntilIdle(1s).startFrames, 0u);
}

// Linux ttys start with XON/XOFF on; a stray 0x13 coming back must not stop the transfer.
TEST(SerialTransfer, AnXoffComingBackDoesNotStopTheTransfer) {
    ReceiverSettings settings;
    settings.lineBaudRate = 115200;
    // The byte comes back in mid-transfer. With IXON set, the terminal would take it as a request
    // to hold output and the remaining frames would stay unsent.
    settings.xoffAfterDataFrame = 10;
    auto module = FirmwareReceiver::onPseudoTerminal(settings);
    const FirmwareImage image = fixtures::patternImage(0x8000);
    RunRecord run;
    const auto result = runSerialPath({"com1", module->linePath(), 115200, 1, kStandardSerialRange}, image,
                                      run.environment());
    const ReceivedTransfer received = module->waitUntilIdle(5s);
    EXPECT_EQ(result, TransferResult::Completed);
    ASSERT_TRUE(received.faults.empty()) << received.faults.front().reason;
    EXPECT_TRUE(received.complete());
    EXPECT_EQ(received.image, fixtures::expectedModuleMemory(image, 0x18FF, 0x0003));
}

// A port whose output is held (here stopped by hand, as flow control would) ends the run
// with the write failure instead of a hang.
TEST(SerialTransfer, APortThatStopsSendingEndsWithAWriteFailure) {
    auto module = moduleOnLine(1, 9600);
    const int line = open(module->linePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    RunRecord run;
    // The copy's output callbacks still write into run; the pause is the one callback replaced.
    TransferEnvironment environment = run.environment();
    environment.pause = [&](std::chrono::milliseconds pause) {
        run.pauses.push_back(pause);
        // This suspends output on the terminal itself, not on one descriptor, so it also holds
        // what the port code writes through its own. The first pause follows the first start
        // frame, so it is the next frame that gets stuck.
        tcflow(line, TCOOFF);
    };
    const auto result = runSerialPath({"com1", module->linePath(), 9600, 1, kStandardSerialRange},
                                      fixtures::patternImage(0x8000), environment);
    // The suspension belongs to the terminal and outlasts the run, so it is lifted before the
    // descriptor is closed.
    tcflow(line, TCOON);
    close(line);
    EXPECT_EQ(result, TransferResult::Failed);
    EXPECT_EQ(run.out, frameEcho(makeStartFrame(1)) + "\nWrite failure on com1.\n\nPress any key to exit.");
    EXPECT_NE(run.err.find("did not send"), std::string::npos) << run.err;
}

// The module tools go on after a failed write; here the transfer stops, so a line that
// went away is never reported as a finished transfer.
TEST(SerialTransfer, ALineThatGoesAwayStopsTheTransfer) {
    auto module = moduleOnLine(1, 9600);
    RunRecord run;
    TransferEnvironment environment = run.environment();
    environment.pause = [&](std::chrono::milliseconds pause) {
        run.pauses.push_back(pause);
        module.reset();  // the adapter is unplugged during the first pause
    };
    // The path is read from the module before the call starts. After the first pause the pointer
    // is null, so nothing below may ask the module for its record.
    const auto result = runSerialPath({"com1", module->linePath(), 9600, 1, kStandardSerialRange},
                                      fixtures::patternImage(0x8000), environment);
    EXPECT_EQ(result, TransferResult::Failed);
    EXPECT_EQ(run.out, frameEcho(makeStartFrame(1)) + "\nWrite failure on com1.\n\nPress any key to exit.");
    EXPECT_EQ(run.pauses.size(), 1u);
    EXPECT_EQ(run.keyPresses, 1);
}

}  // namespace
}  // namespace varnholt::updater
