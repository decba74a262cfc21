// The decoder alone: what each request the library sends means, and how a reply is judged.
#include <corvex/frame_meaning.h>

#include <gtest/gtest.h>

#include <vector>

namespace corvex {
namespace {

// Checks the decoder by exact example, with no port or simulator. The table gives requestMeaning a
// unit and a bare request PDU and compares the whole sentence, so a changed word fails a row.
// judgeRtuReply is given complete frames, which rtuFrame builds around a PDU, together with the
// request they should answer. The last test covers the words for exception codes and outcomes.
struct MeaningCase {
    uint8_t unit;
    std::vector<uint8_t> pdu;
    const char* meaning;
};

TEST(FrameMeaning, EveryRequestOfTheLibraryIsNamed)
{
    // Addresses on the wire start at 0 and are shown from 1: address 0x0004 with count 4 is coils
    // 5-8. Coil values are listed lowest bit first, so 0x81, 0x02 for ten coils reads 1000000101.
    // Some set requests stop at the byte count, so they must be named from address and count
    // alone. A known address is not always enough: register 1104 is a reset only with the value
    // 0xA55A, and 0x1234 there stays a plain write of 4660.
    const MeaningCase cases[] = {
        {3, {1, 0x00, 0x04, 0x00, 0x04}, "read coils 5-8 of slave 3"},
        {3, {2, 0x00, 0x00, 0x00, 0x08}, "read discrete inputs 1-8 of slave 3"},
        {3, {3, 0x00, 0x02, 0x00, 0x01}, "read holding register 3 of slave 3"},
        {3, {4, 0x00, 0x00, 0x00, 0x10}, "read input registers 1-16 of slave 3"},
        {3, {5, 0x00, 0x05, 0xFF, 0x00}, "write coil 6 = on of slave 3"},
        {3, {5, 0x00, 0x05, 0x00, 0x00}, "write coil 6 = off of slave 3"},
        {3, {6, 0x00, 0x00, 0x0F, 0xFF}, "write holding register 1 = 4095 of slave 3"},
        {3, {15, 0x00, 0x00, 0x00, 0x0A, 0x02, 0x81, 0x02}, "write coils 1-10 = 1000000101 of slave 3"},
        {3, {16, 0x00, 0x00, 0x00, 0x02, 0x04, 0, 1, 0, 2}, "write holding registers 1-2 of slave 3"},
        // The management block
        {3, {4, 0x03, 0xE8, 0x00, 0x05}, "module information of slave 3"},
        {3, {4, 0x03, 0xF2, 0x00, 0x0A}, "programmable-I/O configuration of slave 3"},
        {3, {4, 0x03, 0xFC, 0x00, 0x03}, "D/A configuration of slave 3"},
        {3, {3, 0x04, 0x56, 0x00, 0x09}, "A/D configuration of slave 3"},
        {3, {3, 0x04, 0x57, 0x00, 0x08}, "A/D input ranges of slave 3"},
        {3, {16, 0x04, 0x56, 0x00, 0x09, 0x12}, "set A/D configuration of slave 3"},
        {3, {16, 0x04, 0x57, 0x00, 0x08, 0x10}, "set A/D input ranges of slave 3"},
        {3, {6, 0x04, 0x4C, 0x00, 0x07}, "set slave ID 7 of slave 3"},
        {3, {16, 0x04, 0x4D, 0x00, 0x02, 0x04, 0x00, 0x06, 0x00, 0x00}, "set line settings 19200/none of slave 3"},
        {0, {16, 0x04, 0x4D, 0x00, 0x02, 0x04, 0x00, 0x04, 0x00, 0x02}, "set line settings 9600/even on every slave"},
        {3, {16, 0x04, 0x4D, 0x00, 0x02, 0x04, 0x00, 0x63, 0x00, 0x09}, "set line settings baud code 99/parity code 9 of slave 3"},
        {3, {6, 0x04, 0x4F, 0xA5, 0x5A}, "reset slave ID to 247 of slave 3"},
        {3, {6, 0x04, 0x4F, 0x12, 0x34}, "write holding register 1104 = 4660 of slave 3"},
        {3, {6, 0x04, 0x50, 0x00, 0x01}, "set polarity active-low of slave 3"},
        {3, {6, 0x04, 0x50, 0x00, 0x00}, "set polarity active-high of slave 3"},
        // What the library never sends is still shown for what it is.
        {9, {65, 1, 2}, "function 65 of slave 9"},
        {9, {3, 0x00}, "read holding registers (malformed) of slave 9"},
        {9, {}, "empty frame of slave 9"},
    };
    for (const MeaningCase& c : cases)
        EXPECT_EQ(requestMeaning(c.unit, c.pdu), c.meaning);
}

TEST(FrameMeaning, RepliesAreJudgedByCrcUnitFunctionAndLength)
{
    // Eight inputs fit in one byte, so the only byte count that fits this request is 1.
    const std::vector<uint8_t> request{2, 0x00, 0x00, 0x00, 0x08};
    const std::vector<uint8_t> answer = rtuFrame(3, std::vector<uint8_t>{2, 1, 0x05});
    EXPECT_EQ(judgeRtuReply(answer, 3, request).outcome, FrameOutcome::Answer);

    // A refusal carries the request's function with the top bit set, 0x80 + 2 = 0x82, then the
    // exception code.
    const ReplyVerdict refused = judgeRtuReply(rtuFrame(3, std::vector<uint8_t>{0x82, 2}), 3, request);
    EXPECT_EQ(refused.outcome, FrameOutcome::Exception);
    EXPECT_EQ(refused.exceptionCode, 2);

    std::vector<uint8_t> damaged = answer;
    // Index 3 is the data byte, after unit, function and byte count. It turns from 0x05 to 0x15
    // while the CRC stays as it was.
    damaged[3] ^= 0x10;
    EXPECT_EQ(judgeRtuReply(damaged, 3, request).outcome, FrameOutcome::BadCrc);
    EXPECT_EQ(judgeRtuReply(rtuFrame(4, std::vector<uint8_t>{2, 1, 0x05}), 3, request).outcome, FrameOutcome::WrongUnit);
    // Here and in the next check the CRC and unit are right, so only the length, then the
    // function, can be what is refused.
    EXPECT_EQ(judgeRtuReply(rtuFrame(3, std::vector<uint8_t>{2, 2, 0x05, 0}), 3, request).outcome, FrameOutcome::BadReply);
    EXPECT_EQ(judgeRtuReply(rtuFrame(3, std::vector<uint8_t>{1, 1, 0x05}), 3, request).outcome, FrameOutcome::BadReply);
}

TEST(FrameMeaning, ExceptionsAndOutcomesHaveTheirNames)
{
    EXPECT_STREQ(exceptionName(2), "illegal data address");
    EXPECT_STREQ(exceptionName(11), "gateway target device failed to respond");
    EXPECT_STREQ(exceptionName(7), "unknown");
    EXPECT_STREQ(exceptionName(200), "unknown");
    BusRecord record;
    record.outcome = FrameOutcome::Exception;
    record.exceptionCode = 3;
    EXPECT_EQ(outcomeText(record), "exception 3 (illegal data value)");
    // The record still holds exception code 3, which must not show up in the text of another
    // outcome.
    record.outcome = FrameOutcome::Timeout;
    EXPECT_EQ(outcomeText(record), "time-out");
}

} // namespace
} // namespace corvex
