#include "hex_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "edition.h"
#include "test_support.h"

namespace varnholt::updater {
namespace {

using fixtures::TempDir;

struct Reading {
    std::variant<HexFile, HexReadError> result;
    std::string out;
};

Reading read(const std::string& text, const Edition& edition = kRiftup) {
    std::istringstream input(text);
    std::string out;
    auto result = readHexRecords(input, {edition.imageSize, edition.reportsReading},
                                 {[&](std::string_view t) { out += t; }, nullptr});
    return {std::move(result), out};
}

const HexFile& file(const Reading& reading) {
    if (const auto* error = std::get_if<HexReadError>(&reading.result)) {
        ADD_FAILURE() << "line " << error->lineNumber << ": " << error->message;
        static const HexFile none;
        return none;
    }
    return std::get<HexFile>(reading.result);
}

const FirmwareImage& image(const Reading& reading) { return file(reading).image; }

struct SrecCase {
    const char* what;
    unsigned long offset;
    unsigned length;
    std::string options;
    const Edition& edition;
};

// Files written by an independent tool, with its usual extended address record first and
// its start address records: only the data reach the image, at their full addresses, and
// each byte past the image is reported (where the edition reports its reading) and counted.
TEST(HexReader, ReadsFilesWrittenBySrecCat) {
    const SrecCase cases[] = {
        {"linear address record first", 0x0100, 600, "-obs=16", kRiftup},
        {"segment address records", 0x0003, 0x18FD, "-obs=32 -address-length=3", kRiftup},
        {"records up to the image's end and past it", 0x7FE0, 64, "-obs=16", kRiftup},
        {"the whole TCP range", 0x0800, 0x7800, "-obs=32", kRiftup},
        {"start address record", 0x0900, 40, "-execution-start-address=0x0903", kRiftup},
        {"segment start address record", 0x0900, 40, "-execution-start-address=0x0903 -address-length=3", kRiftup},
        {"above 64 KiB, not over its low 16 bits", 0x10900, 64, "-obs=16", kRiftup},
        {"across 64 KiB, segment addressed", 0xFFF0, 0x40, "-obs=16 -address-length=3", kRiftup},
        {"past the older edition's image", 0x1F00, 0x200, "-obs=16", kVelriftup},
    };
    const TempDir dir;
    for (const SrecCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data(c.length, '\0');
        for (unsigned i = 0; i < c.length; ++i) data[i] = static_cast<char>(i * 13 + 5);  // 0xFF at 98
        std::ifstream hex(fixtures::srecCatHexFile(dir, data, c.offset, c.options));
        std::stringstream text;
        text << hex.rdbuf();
        const Reading reading = read(text.str(), c.edition);

        FirmwareImage expected(c.edition.imageSize, kEmptyByte);
        std::string skipped;
        std::size_t bytesPastImage = 0;
        for (unsigned i = 0; i < c.length; ++i) {
            const unsigned long address = c.offset + i;
            const auto value = static_cast<std::uint8_t>(data[i]);
            if (address < expected.size()) {
                expected[address] = value;
                continue;
            }
            if (c.edition.reportsReading) skipped += "Skipping " + std::to_string(address) + "\n";
            if (value != kEmptyByte) ++bytesPastImage;
        }
        EXPECT_EQ(image(reading), expected);
        EXPECT_EQ(file(reading).bytesPastImage, bytesPastImage);
        std::istringstream lines(reading.out);
        std::string reported;
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("Skipping")) reported += line + "\n";
        }
        EXPECT_EQ(reported, skipped);
        if (c.edition.reportsReading) {
            EXPECT_TRUE(reading.out.ends_with("should be end\nlength = 0\nreading file complete\n"));
        }
    }
}

TEST(HexReader, FollowsTheRecordRules) {
    const Reading good = read(
        ":04001000DEADBEEF00\n"   // checksum wrong: not examined
        ":020011001234xx\r\n"     // later records overwrite; CR LF line end
        ":04001400aabbccdd00\n"   // lower-case digits
        ":04001800FF00FF0100\n"   // an FF byte leaves its address empty
        ":047FFE0001020304000\n"  // four bytes at 7FFE: two stored, two skipped
        ":0400000500000903EB\n"   // start addresses: no data
        ":0400000300000903ED\n"
        ":020000040001F9\n"       // linear upper address 0x0001 ...
        ":02002000AAFF00\n"       // ... puts these at 0x10020: past the image
        ":020000021000EC\n"       // segment 0x1000 is 0x10000 as well
        ":0100300011BE\n"
        ":020000040000FA\n"       // back to the lowest 64 KiB
        ":01002000EE00\n"
        ":00000001FF\n"
        ":0400200011111111CC\n"   // after the end record: never read
        "garbage\n");
    FirmwareImage expected(0x8000, kEmptyByte);
    expected[0x0010] = 0xDE;
    expected[0x0011] = 0x12;
    expected[0x0012] = 0x34;
    expected[0x0013] = 0xEF;
    expected[0x0014] = 0xAA;
    expected[0x0015] = 0xBB;
    expected[0x0016] = 0xCC;
    expected[0x0017] = 0xDD;
    expected[0x0019] = 0x00;
    expected[0x001B] = 0x01;
    expected[0x0020] = 0xEE;
    expected[0x7FFE] = 0x01;
    expected[0x7FFF] = 0x02;
    EXPECT_EQ(image(good), expected);
    EXPECT_EQ(file(good).bytesPastImage, 4u);  // 03 04 at 0x8000, AA at 0x10020, 11 at 0x10030; not the FF
    EXPECT_EQ(good.out,
              "reading file\nlength = 4\nlength = 2\nlength = 4\nlength = 4\nlength = 4\n"
              "Skipping 32768\nSkipping 32769\nlength = 4\nlength = 4\nlength = 2\nlength = 2\n"
              "Skipping 65568\nSkipping 65569\nlength = 2\nlength = 1\nSkipping 65584\nlength = 2\nlength = 1\n"
              "should be end\nlength = 0\nreading file complete\n");

    // An end record ends the file also when it carries bytes, and they are no data.
    const Reading ended = read(":02000001AABB00\n:0100400011xx\n");
    EXPECT_EQ(image(ended), FirmwareImage(0x8000, kEmptyByte));
    EXPECT_EQ(ended.out, "reading file\nlength = 2\nreading file complete\n");
}

TEST(HexReader, OlderEditionIsSilentAndKeepsEightKilobytes) {
    const Reading reading = read(":021FFF00AABB00\n:00000001FF\n", kVelriftup);
    ASSERT_EQ(image(reading).size(), 0x2000u);
    EXPECT_EQ(image(reading)[0x1FFF], 0xAA);
    EXPECT_EQ(file(reading).bytesPastImage, 1u);
    EXPECT_EQ(reading.out, "");
}

TEST(HexReader, StopsAtTheLineThatCannotBeRead) {
    const struct {
        std::string text;
        std::size_t line;
        const char* message;
    } cases[] = {
        {":0100000011EE\n", 1, "the file ends without an end record (byte count 00)"},
        {"", 1, "the file is empty"},
        {":020000000102FB\n\n:00000001FF\n", 2, "the byte count is not two hexadecimal digits"},
        {":0G000000\n", 1, "the byte count is not two hexadecimal digits"},
        {":0100X00011EE\n", 1, "the load address is not four hexadecimal digits"},
        {":000\n", 1, "the load address is not four hexadecimal digits"},
        {":04000000010203\n", 1, "data byte 4 of 4 runs past the end of the line"},
        {":0200000001Z2FB\n", 1, "data byte 2 of 2 is not two hexadecimal digits"},
        {":0100000611E8\n:00000001FF\n", 1, "the record type 06 is unknown"},
        {":0100000G11E8\n:00000001FF\n", 1, "the record type is not two hexadecimal digits"},
        {":020000040001F9\n:03000004000102F6\n", 2, "an extended address record must hold 2 bytes, not 3"},
        {":0100000211EC\n", 1, "an extended address record must hold 2 bytes, not 1"},
        {":00000001FF\n", 0, nullptr},
        {":92000000" + std::string(292, '0') + "\n:00000001FF\n", 1,
         "the record is longer than 299 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const Reading reading = read(c.text);
        if (!c.message) {
            EXPECT_TRUE(std::holds_alternative<HexFile>(reading.result));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<HexReadError>(reading.result));
        EXPECT_EQ(std::get<HexReadError>(reading.result).lineNumber, c.line);
        EXPECT_EQ(std::get<HexReadError>(reading.result).message, c.message);
        EXPECT_EQ(reading.out.find("reading file complete"), std::string::npos);
    }
}

// Inputs that never end a line: the reading stops at the line limit instead of holding
// the line whole.
TEST(HexReader, StopsAnEndlessLineAtTheLimit) {
    const auto readFrom = [](const std::filesystem::path& path) {
        std::ifstream input(path, std::ios::binary);
        return readHexRecords(input, {kRiftup.imageSize, false}, {[](std::string_view) {}, nullptr});
    };
    const auto expectTooLong = [](const std::variant<HexFile, HexReadError>& result) {
        ASSERT_TRUE(std::holds_alternative<HexReadError>(result));
        EXPECT_EQ(std::get<HexReadError>(result).lineNumber, 1u);
        EXPECT_EQ(std::get<HexReadError>(result).message, "the record is longer than 299 characters");
    };
    expectTooLong(readFrom("/dev/zero"));

    // A pipe whose writer goes on until the reader stops reading.
    const TempDir dir;
    const auto fifo = dir.path() / "endless";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);  // a closed reader is EPIPE, not a signal
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const std::string chunk(4096, '1');
        while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0) {
        }
        if (fd >= 0) close(fd);
    });
    expectTooLong(readFrom(fifo));
    writer.join();
}

TEST(HexReader, TakesTheLongestRecordThatFits) {
    // 145 data bytes make a line of exactly 299 characters without its checksum.
    const std::string record = ":91000000" + std::string(290, '1');
    ASSERT_EQ(record.size(), 299u);
    const Reading reading = read(record + "\n:00000001FF\n");
    EXPECT_EQ(image(reading)[0x90], 0x11);
}

}  // namespace
}  // namespace varnholt::updater
