// A recording that cannot go on stops with a message saying why, keeps the lines it wrote
// whole, and leaves the program running.
#include "record_fixture.h"

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace record::testing {
namespace {

using WriterFailure = RecordFolder;

// In the Central European time set by the fixture, 09:00 UTC in December is 10:00 local, so the
// hourly file of this instant carries T10 in its name.
const Clock::time_point kStart = utc(2026, 12, 15, 9, 0, 0);

TEST_F(WriterFailure, ARemovedFolderStopsTheWriterWithAMessage)
{
    const auto folder = m_folder / "records";
    std::filesystem::create_directory(folder);
    auto opened = Writer::open(folder / "trend.csv", Format::Csv, Rotation::Hourly, kStart);
    ASSERT_TRUE(std::holds_alternative<Writer>(opened)) << std::get<Error>(opened).message;
    Writer& writer = std::get<Writer>(opened);
    ASSERT_EQ(writer.write(reading(kStart, "ad1", 1, 0.5, "V")), std::nullopt);

    std::filesystem::remove_all(folder);
    // One second later is still the same local hour, so no new file is due: the writer has to
    // notice the loss on the file it already has.
    const std::optional<Error> inThisHour = writer.write(reading(kStart + 1s, "ad1", 2, 1, "V"));
    ASSERT_TRUE(inThisHour);
    EXPECT_EQ(inThisHour->message, "recording stopped: cannot write " + (folder / "trend-2026-12-15T10.csv").string() +
                                       ": the file or its folder was removed");
    EXPECT_EQ(writer.stopped()->message, inThisHour->message);
    // Stopped means stopped: not even a new hour's file starts again.
    EXPECT_EQ(writer.write(reading(kStart + 1h, "ad1", 3, 1, "V"))->message, inThisHour->message);

    // Without rotation the name stays as given, with no hour in the message, and the missing
    // folder already shows in open, which creates no folder.
    auto intoMissing = Writer::open(folder / "trend.csv", Format::Csv, Rotation::None, kStart);
    ASSERT_TRUE(std::holds_alternative<Error>(intoMissing));
    EXPECT_EQ(std::get<Error>(intoMissing).message,
              "recording stopped: cannot write " + (folder / "trend.csv").string() + ": No such file or directory");
}

// The file size limit stands in for a full disk: the write fails the same way part-way
// through a line, with no root or tmpfs needed.
TEST_F(WriterFailure, AFileSizeLimitStopsTheWriterAndKeepsWholeLines)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit
    // returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered, so that the old one can be put back without privileges.
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const auto file = m_folder / "trend.csv";
    auto opened = Writer::open(file, Format::Csv, Rotation::None, kStart);
    std::optional<Error> failed;
    // The failing call is counted too, as the increment runs before the loop tests failed. If the
    // call with written == 19 fails, written ends at 20.
    int written = 0;
    if (Writer* writer = std::get_if<Writer>(&opened))
        for (; written < 100 && !failed; ++written)
            failed = writer->write(reading(kStart + written * 1s, "ad1", written, written * 0.25, "V"));

    // Limit and handler belong to the whole process and a failed ASSERT leaves the function at
    // once, so both are restored before the outcome is checked.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(std::holds_alternative<Writer>(opened)) << std::get<Error>(opened).message;
    ASSERT_TRUE(failed) << "100 lines fitted in 1000 bytes";
    EXPECT_EQ(failed->message, "recording stopped: cannot write " + file.string() +
                                   ": the file has reached the largest size allowed");
    auto read = readFile(file);
    ASSERT_TRUE(std::holds_alternative<RecordFile>(read)) << std::get<Error>(read).message;
    // With 20 calls counted, 19 samples must be readable: the line that failed part-way may leave
    // nothing behind.
    EXPECT_EQ(std::get<RecordFile>(read).samples.size(), static_cast<size_t>(written - 1));
    EXPECT_FALSE(std::get<RecordFile>(read).lastLineCut);
}

TEST_F(WriterFailure, AValueThatIsNoNumberIsRefusedAndTheWriterGoesOn)
{
    auto opened = Writer::open(m_folder / "trend.csv", Format::Csv, Rotation::None, kStart);
    Writer& writer = std::get<Writer>(opened);
    EXPECT_EQ(writer.write(reading(kStart, "ad1", 1, std::nan(""), "V"))->message,
              "the value of ad1 is not a number; the sample was not written");
    // The same instant is accepted after the refusal, so the refused sample has left no trace in
    // the writer's state.
    EXPECT_EQ(writer.write(reading(kStart, "ad1", 1, 0.5, "V")), std::nullopt);
    EXPECT_FALSE(writer.stopped());
}

} // namespace
} // namespace record::testing
