// The TCP path against the simulated module on this process's own loopback address.
#include "tcp_path.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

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
using velkorsim::firmware::ReplyMode;

// inet_pton stores the address in network byte order, which the expected IP text in the first test
// relies on.
TcpTarget target(unsigned port, std::uint8_t unit) {
    TcpTarget target{{}, port, unit};
    inet_pton(AF_INET, fixtures::processLoopbackAddress().c_str(), &target.address);
    return target;
}

// A test creates the module before its run, since the connection needs a listener. Data frames are
// counted from 0 for `fromDataFrame`: with 2, the frames with sequence 0 and 1 are accepted and
// the third is the first to get the chosen reply.
std::unique_ptr<FirmwareReceiver> moduleAt(std::uint16_t port, std::uint8_t unit, ReplyMode mode = ReplyMode::Accept,
                                           std::size_t fromDataFrame = 0) {
    ReceiverSettings settings;
    settings.unitAddress = unit;
    settings.replies.mode = mode;
    settings.replies.otherByte = 'N';
    settings.replies.fromDataFrame = fromDataFrame;
    return FirmwareReceiver::onTcp(fixtures::processLoopbackAddress(), port, settings);
}

// The printed line of one data frame. The unit is fixed at 1, so it fits just the tests that
// address unit 1.
std::string echo(std::uint16_t address, std::uint8_t data, std::uint8_t sequence) {
    return frameEcho(makeFrame(address, data, sequence, 1)) + "\n";
}

// `bytes` bytes from 0x7000 up, each holding its offset modulo 200 (never the empty 0xFF).
FirmwareImage sparseImage(std::size_t bytes) {
    FirmwareImage image(0x8000, kEmptyByte);
    for (std::size_t i = 0; i < bytes; ++i) image[0x7000 + i] = static_cast<std::uint8_t>(i % 200);
    return image;
}

TEST(TcpTransfer, ProgramsTheTcpRangeAndPrintsTheTexts) {
    auto module = moduleAt(502, 1);
    FirmwareImage image = fixtures::patternImage(0x8000);
    // The pattern leaves 0x00 here. Another value shows that the end frame carries the image's
    // byte and not a constant zero.
    image[0x0000] = 0x5C;
    RunRecord run;
    const TcpTarget to = target(502, 1);
    const auto result = runTcpPath(kRiftup, to, image, run.environment());
    const ReceivedTransfer received = module->waitUntilIdle(5s);

    EXPECT_EQ(result, TransferResult::Completed);
    ASSERT_TRUE(received.faults.empty()) << received.faults.front().reason;
    // Address 0x0000 lies below the range, so the expected memory keeps it empty although its byte
    // arrives in the end frame.
    EXPECT_EQ(received.image, fixtures::expectedModuleMemory(image, 0x7FFF, 0x0800));
    EXPECT_EQ(received.endFrames, 1u);
    EXPECT_EQ(received.endFrameData, 0x5C) << "the byte at 0x0000 travels in the end frame";
    EXPECT_EQ(received.endFrameSequence, static_cast<std::uint8_t>(received.dataFrames));

    const auto octets = reinterpret_cast<const std::uint8_t*>(&to.address.s_addr);
    char address[16];
    std::snprintf(address, sizeof address, "%X", octets[0] | octets[1] << 8 | octets[2] << 16 | octets[3] << 24);
    EXPECT_TRUE(run.out.starts_with("StreamClient port=502  unit=1 IP=" + std::string(address) +
                                    "\n234567" "8\nSent : FF FF FF 00 01 38 ;\nSent : FF FF FF 00 01 38 ;\n"
                                    "Sent : 7F FF "))
        << run.out.substr(0, 200);
    EXPECT_TRUE(run.out.ends_with(frameEcho(makeEndFrame(0x5C, received.dataFrames, 1)) +
                                  "\nPlease wait -- the unit is being reprogrammed\n"
                                  "Programming Complete -- cycle power off and back on to restart the unit\n"));
    // Unlike the serial path, there is no pause per data frame here; the module's reply to each
    // one sets the pace.
    EXPECT_EQ(run.pauses, (std::vector{1000ms, 2000ms, 2000ms, 3000ms}));
    EXPECT_EQ(run.err, "");
}

TEST(TcpTransfer, SequenceWrapsAt256) {
    auto module = moduleAt(502, 17);
    RunRecord run;
    runTcpPath(kRiftup, target(502, 17), sparseImage(300), run.environment());
    const ReceivedTransfer received = module->waitUntilIdle(5s);
    ASSERT_TRUE(received.faults.empty()) << received.faults.front().reason;
    EXPECT_EQ(received.dataFrames, 300u);
    // The one-byte sequence wraps once: 300 - 256 = 44.
    EXPECT_EQ(received.endFrameSequence, 44);
}

TEST(TcpTransfer, AnotherReplyByteGoesOnWithTheNextAddress) {
    auto module = moduleAt(502, 1, ReplyMode::OtherByte, 2);
    RunRecord run;
    const auto result = runTcpPath(kRiftup, target(502, 1), sparseImage(4), run.environment());
    const ReceivedTransfer received = module->waitUntilIdle(5s);
    EXPECT_EQ(result, TransferResult::CompletedWithRefusedFrames);
    // The four bytes go out from 0x7003 down to 0x7000. The accepted frame 1 prints its echo
    // alone; frames 2 and 3 are answered with 'N', 0x4E, and each adds a "go again" line before
    // the transfer moves on.
    EXPECT_TRUE(run.out.find(echo(0x7002, 2, 1) + echo(0x7001, 1, 2) + "4E  N  go again\n" + echo(0x7000, 0, 3) +
                             "4E  N  go again\n") != std::string::npos)
        << run.out;
    EXPECT_EQ(received.dataFrames, 4u) << "no frame is sent again";
    EXPECT_TRUE(received.complete());
}

TEST(TcpTransfer, SilenceEndsTheTransferAfterTheReplyTimeout) {
    auto module = moduleAt(502, 1, ReplyMode::Silence, 1);
    RunRecord run;
    const auto result = runTcpPath(kRiftup, target(502, 1), sparseImage(4), run.environment());
    const ReceivedTransfer received = module->waitUntilIdle(5s);
    EXPECT_EQ(result, TransferResult::Failed);
    // Frame 0 at 0x7003 is answered. Frame 1 at 0x7002 is sent but gets no reply, so its echo is
    // followed by 10060, the number of WSAETIMEDOUT, and the module has counted two data frames.
    EXPECT_TRUE(run.out.ends_with(echo(0x7002, 2, 1) + "10060\n")) << run.out;
    EXPECT_EQ(run.err, "\nrecv(): WSAETIMEDOUT: Connection timed out\n");
    EXPECT_FALSE(received.complete()) << "no end frame after a failure";
    EXPECT_EQ(received.dataFrames, 2u);
}

TEST(TcpTransfer, AClosedConnectionReadsAsByteZeroThenFails) {
    auto module = moduleAt(502, 1, ReplyMode::CloseConnection, 1);
    RunRecord run;
    // A send can still succeed after the other side has closed, so the image needs enough frames
    // for the failure to show before the data runs out.
    const auto result = runTcpPath(kRiftup, target(502, 1), sparseImage(40), run.environment());
    EXPECT_EQ(result, TransferResult::Failed);
    // With 40 bytes the first address is 0x7027, so frame 1 is 0x7026 holding 0x26. The end of the
    // stream delivers no byte, and the run prints it as a reply of 00.
    EXPECT_NE(run.out.find(echo(0x7026, 0x26, 1) + "00  "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  go again\n"), std::string::npos);
    // Whether a send or a receive meets the broken connection first depends on timing, so either
    // text is accepted.
    EXPECT_TRUE(run.err.starts_with("\nsend(): ") || run.err.starts_with("\nrecv(): ")) << run.err;
    EXPECT_EQ(run.out.find("Programming Complete"), std::string::npos);
}

TEST(TcpTransfer, ARefusedConnectionIsReportedAndNothingIsSent) {
    RunRecord run;
    // No module is created, so nothing listens at this process's address and the connection is
    // refused.
    const auto result = runTcpPath(kRiftup, target(502, 1), sparseImage(4), run.environment());
    EXPECT_EQ(result, TransferResult::Failed);
    // A successful run prints the digits 2 to 8; stopping after 3 shows how far the set-up came.
    EXPECT_TRUE(run.out.ends_with("\n23")) << run.out;
    EXPECT_EQ(run.err, "\nsocket(): WSAECONNREFUSED: Connection refused\n");
    EXPECT_TRUE(run.pauses.empty());
}

TEST(TcpTransfer, OlderEditionUsesItsPortRangePausesAndDoubleEndFrame) {
    auto module = moduleAt(4030, 3, ReplyMode::Silence);
    // The smaller image is enough, since this edition's range ends at 0x18FF.
    FirmwareImage image = fixtures::patternImage(0x2000);
    image[0x0000] = 0x5C;
    RunRecord run;
    const auto result = runTcpPath(kVelriftup, target(4030, 3), image, run.environment());
    const ReceivedTransfer received = module->waitUntilIdle(5s);

    EXPECT_EQ(result, TransferResult::Completed) << "replies are not read, so silence is fine";
    ASSERT_TRUE(received.faults.empty()) << received.faults.front().reason;
    EXPECT_EQ(received.image, fixtures::expectedModuleMemory(image, 0x18FF, 0x0003));
    EXPECT_EQ(received.endFrames, 2u);
    // The image holds 0x5C at 0x0000, so a zero here shows that this edition does not send that
    // byte in its end frames.
    EXPECT_EQ(received.endFrameData, 0x00);

    // Three pauses of 1000 ms come first, then 10 ms for each data frame in place of waiting for a
    // reply, then 500 ms.
    std::vector<std::chrono::milliseconds> pauses{1000ms, 1000ms, 1000ms};
    pauses.insert(pauses.end(), received.dataFrames, 10ms);
    pauses.push_back(500ms);
    EXPECT_EQ(run.pauses, pauses);
    EXPECT_TRUE(run.out.starts_with("StreamClient port=4030  unit=3 IP="));
    EXPECT_TRUE(run.out.ends_with(frameEcho(makeEndFrame(0x00, received.dataFrames, 3)) + "\n"));
    EXPECT_EQ(run.out.find("Please wait"), std::string::npos);
}

}  // namespace
}  // namespace varnholt::updater
