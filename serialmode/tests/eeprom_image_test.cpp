/*
 * Checks where the user area is found in an EEPROM image and what placing new contents there
 * changes. Each test starts from the sound image of chipImage() and edits a copy.
 */
#include "serialmode/ftdi_eeprom_image.h"

#include "chip_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace serialmode {
namespace {

using testing::chipImage;
using testing::renewChecksum;

TEST(EepromImage, FindsTheUserAreaAfterTheStrings)
{
    // The last string starts at 0xBA and is 0x12 bytes long, so the area begins at 0xBA + 0x12 =
    // 0xCC.
    auto offset = locateUserArea(chipImage());
    ASSERT_TRUE(offset) << offset.error().message;
    EXPECT_EQ(offset.value(), 0xCCu);
}

TEST(EepromImage, PlacingTheUserAreaChangesOnlyItAndTheChecksum)
{
    std::vector<std::uint8_t> image = chipImage();
    const std::vector<std::uint8_t> before = image;
    UserArea contents{};
    contents[15] = 0x1C;
    placeUserArea(image, 0xCC, contents);

    EXPECT_EQ(userAreaOf(image, 0xCC), contents);
    // The loop stops at 254 because the last two bytes hold the checksum, which has to follow the
    // new contents.
    for (std::size_t byte = 0; byte < 254; ++byte) {
        if (byte < 0xCC || byte >= 0xCC + kUserAreaSize) {
            EXPECT_EQ(image[byte], before[byte]) << "byte " << byte;
        }
    }
    // The chip accepts the result: the checksum matches, and the area is found where it was put.
    auto offset = locateUserArea(image);
    ASSERT_TRUE(offset) << offset.error().message;
    EXPECT_EQ(offset.value(), 0xCCu);
}

TEST(EepromImage, RefusesImagesItCannotPlaceTheAreaIn)
{
    struct Case {
        const char* what;
        void (*spoil)(std::vector<std::uint8_t>&);
    };
    // Byte 0x13 is the length of the third string, at 0xBA. With 0x50 it would end at 0x10A,
    // beyond the image; with 0x30 it ends at 0xEA, leaving 20 bytes before the checksum at 0xFE,
    // too few for the area. These cases renew the checksum so that it is not the reason for the
    // refusal.
    const Case cases[] = {
        {"checksum does not match", [](std::vector<std::uint8_t>& image) { image[0x02] ^= 0x01; }},
        {"strings reach the checksum word", [](std::vector<std::uint8_t>& image) { image[0x13] = 0x50; renewChecksum(image); }},
        {"no room after the strings", [](std::vector<std::uint8_t>& image) { image[0x13] = 0x30; renewChecksum(image); }},
        {"no strings at all", [](std::vector<std::uint8_t>& image) { image[0x0F] = image[0x11] = image[0x13] = 0; renewChecksum(image); }},
        {"not a chip's size", [](std::vector<std::uint8_t>& image) { image.resize(200); }},
    };
    for (const Case& testCase : cases) {
        std::vector<std::uint8_t> image = chipImage();
        testCase.spoil(image);
        auto offset = locateUserArea(image);
        ASSERT_FALSE(offset) << testCase.what;
        EXPECT_EQ(offset.error().kind, ErrorKind::badData) << testCase.what;
    }
}

}  // namespace
}  // namespace serialmode
