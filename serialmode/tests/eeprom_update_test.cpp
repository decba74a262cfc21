/*
 * Runs the reading and writing of the user area against an EEPROM held in memory and looks at
 * which words were sent to it. RecordingEeprom serves its whole image on a read and patches it
 * word by word on a write, so a later read sees earlier writes unless a fault is switched on. The
 * tests read the area first, then write it back with at most one byte changed.
 */
#include "serialmode/eeprom_update.h"

#include "chip_image.h"

#include <gtest/gtest.h>

#include <map>

namespace serialmode {
namespace {

using testing::chipImage;
using testing::kChipUserArea;

// A chip's EEPROM that keeps every word written to it, with faults that can be switched on.
class RecordingEeprom : public EepromRequests {
public:
    std::vector<std::uint8_t> image = chipImage();
    // Keyed by word address, so its size counts distinct words, not calls.
    std::map<std::size_t, std::uint16_t> writtenWords;
    int reads = 0;
    bool writeFails = false;
    bool forgetsWrites = false;  // the chip acknowledges but keeps its old contents

    Result<std::vector<std::uint8_t>> readImage() override
    {
        ++reads;
        return image;
    }

    Status writeWord(std::size_t wordAddress, std::uint16_t word) override
    {
        // A refused write returns before it is recorded, which leaves the map empty.
        if (writeFails)
            return Error{ErrorKind::io, "writing the adapter's EEPROM failed"};
        writtenWords[wordAddress] = word;
        if (!forgetsWrites) {
            // The low byte of a word goes to the even address: word 109 fills bytes 218 and 219.
            image[2 * wordAddress] = static_cast<std::uint8_t>(word & 0xFF);
            image[2 * wordAddress + 1] = static_cast<std::uint8_t>(word >> 8);
        }
        return Done{};
    }
};

TEST(EepromUpdate, WritesOnlyTheChangedWordAndTheChecksumAndReadsThemBack)
{
    RecordingEeprom eeprom;
    auto area = readUserArea(eeprom);
    ASSERT_TRUE(area) << area.error().message;
    UserArea contents = area.value();
    contents[15] = 0x1C;

    ASSERT_TRUE(writeUserArea(eeprom, contents));
    // Byte 0xCC + 15 = 219 lies in word 109; the checksum is the last of the 128 words, 127.
    const std::size_t changedWord = (kChipUserArea + 15) / 2;
    const std::size_t checksumWord = eeprom.image.size() / 2 - 1;
    ASSERT_EQ(eeprom.writtenWords.size(), 2u);
    EXPECT_TRUE(eeprom.writtenWords.contains(changedWord));
    EXPECT_TRUE(eeprom.writtenWords.contains(checksumWord));
    EXPECT_EQ(readUserArea(eeprom).value(), contents);
}

TEST(EepromUpdate, AnUnchangedAreaWritesNothing)
{
    RecordingEeprom eeprom;
    ASSERT_TRUE(writeUserArea(eeprom, readUserArea(eeprom).value()));
    EXPECT_TRUE(eeprom.writtenWords.empty());
}

TEST(EepromUpdate, FailsWhenTheImageIsNotSoundOrTheChipDoesNotTakeTheWrite)
{
    struct Case {
        const char* what;
        void (*spoil)(RecordingEeprom&);
        bool anythingWritten;
    };
    const Case cases[] = {
        {"checksum does not match", [](RecordingEeprom& eeprom) { eeprom.image[0x02] ^= 0x01; }, false},
        {"write refused", [](RecordingEeprom& eeprom) { eeprom.writeFails = true; }, false},
        {"reads back the old contents", [](RecordingEeprom& eeprom) { eeprom.forgetsWrites = true; }, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        RecordingEeprom eeprom;
        // The area is read before the fault is applied, since an image with a bad checksum would
        // already fail here.
        UserArea contents = readUserArea(eeprom).value();
        contents[15] = 0x1C;
        testCase.spoil(eeprom);
        auto written = writeUserArea(eeprom, contents);
        ASSERT_FALSE(written);
        // Forgotten writes show up only on reading back, after words have been sent; the other two
        // faults must leave the map empty.
        EXPECT_EQ(!eeprom.writtenWords.empty(), testCase.anythingWritten);
    }
}

}  // namespace
}  // namespace serialmode
