// The receiver is driven here by hand-built frames over real sockets and a real
// pseudo-terminal, so its checks are shown without the updater's own frame code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "velkorsim_firmware/firmware_receiver.h"

namespace velkorsim::firmware {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Builds a frame with a valid checksum: the low 8 bits of the sum of the first six bytes, ":"
// included. The start frame for unit 7 sums to 0x3A + 3 * 0xFF + 0 + 7 = 0x33E, so its checksum is
// 0x3E.
Bytes frame(std::uint16_t address, std::uint8_t data, std::uint8_t sequence, std::uint8_t unit) {
    Bytes bytes{':', static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), data, sequence,
                unit};
    unsigned sum = 0;
    for (const auto byte : bytes) sum += byte;
    bytes.push_back(static_cast<std::uint8_t>(sum));
    bytes.push_back(';');
    return bytes;
}

Bytes startFrame(std::uint8_t unit) { return frame(0xFFFF, 0xFF, 0, unit); }

// Without a baud rate the receiver does not compare the line's rate.
ReceiverSettings moduleSettings(std::uint8_t unit, std::optional<unsigned> lineBaudRate = std::nullopt) {
    ReceiverSettings settings;
    settings.unitAddress = unit;
    settings.lineBaudRate = lineBaudRate;
    return settings;
}

// An address of its own for each test process, so tests may run side by side on port 502.
std::string processLoopbackAddress() {
    const auto pid = static_cast<unsigned>(getpid());
    return "127." + std::to_string(64 + ((pid >> 16) & 63)) + "." + std::to_string((pid >> 8) & 255) + "." +
           std::to_string(pid & 255);
}

class TcpClient {
public:
    explicit TcpClient(std::uint16_t port) {
        descriptor_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        inet_pton(AF_INET, processLoopbackAddress().c_str(), &peer.sin_addr);
        EXPECT_EQ(connect(descriptor_, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
    }
    ~TcpClient() { close(); }
    // May be called before the destructor, which then finds -1 and does nothing. Tests call it
    // early because the receiver is not idle while a client is connected.
    void close() {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }
    void send(const Bytes& bytes) { ASSERT_EQ(::send(descriptor_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    // The byte answered within 200 ms: -1 for none, -2 for a closed connection.
    int reply() {
        pollfd wait{descriptor_, POLLIN, 0};
        // A closed connection also makes poll return 1; recv then yields no byte, which gives -2.
        if (poll(&wait, 1, 200) != 1) return -1;
        std::uint8_t byte = 0;
        return recv(descriptor_, &byte, 1, 0) == 1 ? byte : -2;
    }

private:
    int descriptor_ = -1;
};

// Waiting for a reply after a frame ties the answer to that frame. The two accepted and three
// refused data frames use up sequence numbers 0 to 4, so the end frame carries 5.
TEST(FirmwareReceiverTcp, StoresGoodFramesAndRefusesBadOnes) {
    auto receiver = FirmwareReceiver::onTcp(processLoopbackAddress(), 502, moduleSettings(7));
    TcpClient client(502);
    client.send(startFrame(7));
    // A repeated start frame before any data raises the start count and resets nothing.
    client.send(startFrame(7));
    EXPECT_EQ(client.reply(), -1) << "start frames get no answer";

    client.send(frame(0x7FFF, 0x12, 0, 7));
    EXPECT_EQ(client.reply(), 'A');
    Bytes badChecksum = frame(0x7FFE, 0x34, 1, 7);
    // Flips one bit after the checksum was computed, so the frame keeps its shape and fails the
    // checksum test alone.
    badChecksum[6] ^= 1;
    client.send(badChecksum);
    EXPECT_EQ(client.reply(), 'N');
    client.send(frame(0x7FFD, 0x56, 2, 8));  // another unit
    EXPECT_EQ(client.reply(), 'N');
    client.send(frame(0x7FFC, 0x78, 9, 7));  // sequence should be 3
    EXPECT_EQ(client.reply(), 'N');
    // The refused frame before this one still counted as number 3, so the next good one is 4.
    client.send(frame(0x0800, 0x9A, 4, 7));
    EXPECT_EQ(client.reply(), 'A');
    client.send(frame(0x0000, 0x5A, 5, 7));
    EXPECT_EQ(client.reply(), -1) << "the end frame gets no answer";
    // Needed before the wait: with the connection open, waitUntilIdle would run into its timeout
    // and throw.
    client.close();

    const ReceivedTransfer transfer = receiver->waitUntilIdle(2s);
    EXPECT_TRUE(transfer.complete());
    EXPECT_EQ(transfer.startFrames, 2u);
    EXPECT_EQ(transfer.dataFrames, 5u);
    EXPECT_EQ(transfer.endFrameData, 0x5A);
    EXPECT_EQ(transfer.endFrameSequence, 5);
    // Refused frames count in dataFrames but leave no address here and no byte in the image.
    EXPECT_EQ(transfer.dataAddresses, (std::vector<std::uint16_t>{0x7FFF, 0x0800}));
    EXPECT_EQ(transfer.image[0x7FFF], 0x12);
    EXPECT_EQ(transfer.image[0x7FFE], 0xFF);
    EXPECT_EQ(transfer.image[0x0800], 0x9A);
    EXPECT_EQ(transfer.image[0x0000], 0xFF) << "the end frame's byte is not stored";
    ASSERT_EQ(transfer.faults.size(), 3u);
    EXPECT_EQ(transfer.faults[0].reason, "checksum mismatch");
    EXPECT_EQ(transfer.faults[1].reason, "frame for unit 8, this is unit 7");
    EXPECT_EQ(transfer.faults[2].reason, "sequence 9, expected 3");
}

TEST(FirmwareReceiverTcp, AnswersAsThePlanSays) {
    struct Case {
        ReplyMode mode;
        int secondReply;
    } const cases[] = {
        {ReplyMode::OtherByte, 'N'},
        {ReplyMode::Silence, -1},
        {ReplyMode::CloseConnection, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ReceiverSettings settings = moduleSettings(1);
        // The plan starts at index 1, so the first data frame gets the normal 'A' and the second
        // shows the mode under test.
        settings.replies = {.mode = c.mode, .otherByte = 'N', .fromDataFrame = 1};
        auto receiver = FirmwareReceiver::onTcp(processLoopbackAddress(), 4030, settings);
        TcpClient client(4030);
        client.send(startFrame(1));
        client.send(frame(0x1000, 1, 0, 1));
        EXPECT_EQ(client.reply(), 'A');
        client.send(frame(0x0FFF, 2, 1, 1));
        EXPECT_EQ(client.reply(), c.secondReply);
        client.close();
        // The record stores a frame before the answer is chosen, so the byte is in the image
        // whatever the client was told.
        EXPECT_EQ(receiver->waitUntilIdle(2s).image[0x0FFF], 2) << "the frame itself was good";
    }
}

TEST(FirmwareReceiverTcp, ReportsABusyAddress) {
    // Must stay alive through the next line, since its listener is what makes the second bind
    // fail. The error leaves the constructor before a thread is started.
    auto first = FirmwareReceiver::onTcp(processLoopbackAddress(), 502, {});
    EXPECT_THROW(FirmwareReceiver::onTcp(processLoopbackAddress(), 502, {}), std::system_error);
}

class PtyWriter {
public:
    explicit PtyWriter(const std::string& path, speed_t speed = B9600) {
        descriptor_ = open(path.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(descriptor_, 0);
        termios line{};
        tcgetattr(descriptor_, &line);
        // Raw mode gives the 8 data bits without parity that the receiver checks for, and turns
        // off output processing, which could change frame bytes such as 0x0A on their way to the
        // master.
        cfmakeraw(&line);
        cfsetspeed(&line, speed);
        tcsetattr(descriptor_, TCSANOW, &line);
    }
    ~PtyWriter() { close(descriptor_); }
    void send(const Bytes& bytes) { ASSERT_EQ(write(descriptor_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

private:
    int descriptor_ = -1;
};

// The frame with sequence 1 is first taken as the end frame, since one data frame has been
// counted. When sequence 2 follows at address 0, the record stores the held 0x22 as data, raises
// the data count to 2 and keeps the new frame as the end.
TEST(FirmwareReceiverPty, TellsTheEndFrameFromDataAtAddressZero) {
    auto receiver = FirmwareReceiver::onPseudoTerminal(moduleSettings(3, 9600));
    PtyWriter line(receiver->linePath());
    line.send(startFrame(3));
    line.send(startFrame(3));
    line.send(frame(0x7F00, 0x11, 0, 3));
    line.send(frame(0x0000, 0x22, 1, 3));  // data at 0: looks like an end frame at first
    line.send(frame(0x0000, 0x00, 2, 3));  // the real end frame
    // No close is needed here: the pseudo-terminal receiver is idle once its input has been quiet
    // for 50 ms.
    const ReceivedTransfer transfer = receiver->waitUntilIdle(2s);
    EXPECT_TRUE(transfer.faults.empty()) << transfer.faults.front().reason;
    EXPECT_EQ(transfer.dataAddresses, (std::vector<std::uint16_t>{0x7F00, 0x0000}));
    EXPECT_EQ(transfer.image[0x0000], 0x22);
    EXPECT_EQ(transfer.endFrames, 1u);
    EXPECT_EQ(transfer.endFrameSequence, 2);
}

// The line check comes after checksum and unit but before the frame's meaning is looked at. The
// start frame is therefore refused as well, and the data frame reports the rate and not a missing
// start frame.
TEST(FirmwareReceiverPty, RefusesFramesOnAWronglySetLineAndResyncsAfterNoise) {
    auto receiver = FirmwareReceiver::onPseudoTerminal(moduleSettings(1, 19200));
    PtyWriter line(receiver->linePath(), B9600);
    // Neither byte is ":", so both are skipped as one run and give a single fault when the start
    // frame begins.
    line.send({0x00, 0x0D});
    line.send(startFrame(1));
    line.send(frame(0x1800, 0x42, 0, 1));
    const ReceivedTransfer transfer = receiver->waitUntilIdle(2s);
    // The module hears nothing of a line at the wrong rate, not even the start frame.
    ASSERT_EQ(transfer.faults.size(), 3u);
    EXPECT_EQ(transfer.faults[0].reason, "2 byte(s) outside any frame");
    EXPECT_EQ(transfer.faults[1].reason, "line at 9600 baud, module at 19200");
    EXPECT_EQ(transfer.faults[2].reason, "line at 9600 baud, module at 19200");
    EXPECT_EQ(transfer.startFrames, 0u);
    EXPECT_EQ(transfer.image[0x1800], 0xFF);
}

}  // namespace
}  // namespace velkorsim::firmware
