/*
 * Checks the frame builders against fixed bytes, and walkDataFrames for the addresses it sends,
 * their order and its stopping. The walk hands its frames to a callback, so no link is needed.
 */
#include "frame.h"

#include <gtest/gtest.h>

namespace varnholt::updater {
namespace {

TEST(Frame, MatchesTheProtocolExamples) {
    // The seventh byte is the low byte of the sum of the six before it: 3A+FF+FF+FF+00+01 is
    // 0x338, which gives 38.
    EXPECT_EQ(makeStartFrame(1), (Frame{0x3A, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x38, 0x3B}));
    EXPECT_EQ(makeStartFrame(247), (Frame{0x3A, 0xFF, 0xFF, 0xFF, 0x00, 0xF7, 0x2E, 0x3B}));
    EXPECT_EQ(makeFrame(0x1234, 0xAB, 5, 1), (Frame{0x3A, 0x12, 0x34, 0xAB, 0x05, 0x01, 0x31, 0x3B}));
    EXPECT_EQ(makeEndFrame(0x00, 10, 1), (Frame{0x3A, 0x00, 0x00, 0x00, 0x0A, 0x01, 0x45, 0x3B}));
    EXPECT_EQ(makeEndFrame(0x00, 300, 1)[4], 44);
    EXPECT_EQ(frameEcho(makeStartFrame(1)), "Sent : FF FF FF 00 01 38 ;");
}

TEST(Frame, WalkSendsNonEmptyBytesDownwardWithWrappingSequence) {
    FirmwareImage image(0x8000, kEmptyByte);
    for (std::uint16_t address = 0x0002; address <= 0x1900; ++address) {
        // Fills 0x0002 to 0x0130, so the downward walk has to start at 0x0130.
        if (address < 0x0002 + 303) image[address] = 0x00;
    }
    image[0x1900] = 0x11;  // outside the standard range
    image[0x0100] = 0xFF;  // a real 0xFF is never sent
    std::vector<Frame> frames;
    const std::size_t sent = walkDataFrames(image, kStandardSerialRange, 9, [&](const Frame& frame) {
        frames.push_back(frame);
        return true;
    });
    // 303 bytes from 0x0002, less 0x0002 (outside the range) and 0x0100 (0xFF).
    ASSERT_EQ(sent, 301u);
    ASSERT_EQ(frames.size(), sent);
    EXPECT_EQ(frames.front(), makeFrame(0x0130, 0x00, 0, 9));
    EXPECT_EQ(frames[255][4], 255);
    EXPECT_EQ(frames[256][4], 0);
    EXPECT_EQ(frames.back(), makeFrame(0x0003, 0x00, 300 % 256, 9));
    for (const Frame& frame : frames) EXPECT_NE((frame[1] << 8 | frame[2]), 0x0100);
}

TEST(Frame, WalkStopsWhenTheSenderSaysSo) {
    FirmwareImage image(0x8000, 0x00);
    std::size_t calls = 0;
    // The frame for which the callback returns false is still counted: the third call stops the
    // walk and the result is 3.
    EXPECT_EQ(walkDataFrames(image, kTcpRange, 1, [&](const Frame&) { return ++calls < 3; }), 3u);
}

}  // namespace
}  // namespace varnholt::updater
