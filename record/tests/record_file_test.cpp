// Records as a spreadsheet, a script and the reader see them: the exact lines, the files an
// hourly or daily rotation makes, and every sample read back as it was written.
#include "record_fixture.h"

namespace record::testing {
namespace {

// 10:00:00.123 in the local time these tests expect, an hour ahead of UTC in winter. The
// milliseconds are not zero, so that losing them would show.
const Clock::time_point kNine = utc(2026, 12, 15, 9, 0, 0, 123);

// Covers whole and broken values, negative numbers, a gap, an empty unit, and a link whose quotes
// and comma need care in both formats.
std::vector<Sample> samplesOfEveryKind()
{
    // Raw and value are 0 because the file leaves them out for a gap, and the samples read back
    // are compared whole with these.
    Sample gap = reading(kNine + 500ms, "ad1", 0, 0, "V");
    gap.gap = "no answer: Connection timed out";
    Sample oddTexts = reading(kNine + 1s, "di1", 1, 1, "");
    oddTexts.link = "a \"quoted\", odd link";
    return {reading(kNine, "ad1", 2048, 4.75, "V"), reading(kNine, "ma1", 4095, 20, "mA"),
            reading(kNine + 250ms, "ad2", -512, -0.0125, "V"), gap, oddTexts};
}

// The writer is destroyed on return, so callers get a closed file. The checks are EXPECT rather
// than ASSERT because ASSERT cannot be used in a function that returns a value.
std::filesystem::path written(const std::filesystem::path& folder, Format format, const std::vector<Sample>& samples)
{
    const auto file = folder / (format == Format::Csv ? "trend.csv" : "trend.jsonl");
    auto opened = Writer::open(file, format, Rotation::None, kNine);
    EXPECT_TRUE(std::holds_alternative<Writer>(opened));
    for (const Sample& sample : samples)
        EXPECT_EQ(std::get<Writer>(opened).write(sample), std::nullopt);
    return file;
}

using Records = RecordFolder;

// The same bytes in every locale: the C library's decimal comma never reaches a number.
TEST_F(Records, CsvHasAHeaderAndOneQuotedWhereNeededLineForEachSample)
{
    // The times step from .123 by 250 ms to .373, by 500 ms to .623 and by a second to 01.123. The
    // gap has its raw and value columns empty but keeps its unit. The reason is the last column,
    // so a line without one ends in a comma. The odd link is put in quotes, with its own quotes
    // doubled.
    EXPECT_EQ(contentOf(written(m_folder, Format::Csv, samplesOfEveryKind())),
              "time_utc,time_local,link,slave_id,model,point,raw,value,unit,status,reason\r\n"
              "2026-12-15T09:00:00.123Z,2026-12-15T10:00:00.123+01:00,/dev/ttyUSB0,3,470,ad1,2048,4.75,V,ok,\r\n"
              "2026-12-15T09:00:00.123Z,2026-12-15T10:00:00.123+01:00,/dev/ttyUSB0,3,470,ma1,4095,20,mA,ok,\r\n"
              "2026-12-15T09:00:00.373Z,2026-12-15T10:00:00.373+01:00,/dev/ttyUSB0,3,470,ad2,-512,-0.0125,V,ok,\r\n"
              "2026-12-15T09:00:00.623Z,2026-12-15T10:00:00.623+01:00,/dev/ttyUSB0,3,470,ad1,,,V,gap,"
              "no answer: Connection timed out\r\n"
              "2026-12-15T09:00:01.123Z,2026-12-15T10:00:01.123+01:00,\"a \"\"quoted\"\", odd link\",3,470,di1,1,1,,ok,\r\n");
}

TEST_F(Records, JsonLinesHoldOneObjectASampleAndAGapWithoutAReading)
{
    const std::string content = contentOf(written(m_folder, Format::JsonLines, samplesOfEveryKind()));
    EXPECT_TRUE(content.starts_with(
        "{\"time_utc\":\"2026-12-15T09:00:00.123Z\",\"time_local\":\"2026-12-15T10:00:00.123+01:00\","
        "\"link\":\"/dev/ttyUSB0\",\"slave_id\":3,\"model\":470,\"point\":\"ad1\",\"raw\":2048,\"value\":4.75,"
        "\"unit\":\"V\",\"status\":\"ok\"}\n"))
        << content;
    // The unit follows the point directly, which shows that raw and value are absent from the gap,
    // not written as 0 or null.
    EXPECT_NE(content.find(",\"point\":\"ad1\",\"unit\":\"V\",\"status\":\"gap\","
                           "\"reason\":\"no answer: Connection timed out\"}\n"),
              std::string::npos)
        << content;
    // JSON escapes the quotes with a backslash and leaves the comma as it is.
    EXPECT_NE(content.find("\"link\":\"a \\\"quoted\\\", odd link\""), std::string::npos) << content;
}

TEST_F(Records, ReadsBackEverySampleOfEitherFormat)
{
    for (Format format : {Format::Csv, Format::JsonLines}) {
        const std::vector<Sample> samples = samplesOfEveryKind();
        // Each format gets its own file name from `written`, so the second round does not open the
        // first one's file.
        auto read = readFile(written(m_folder, format, samples));
        // The message after << is evaluated only when the check fails, so std::get<Error> does not
        // throw on a good result.
        ASSERT_TRUE(std::holds_alternative<RecordFile>(read)) << std::get<Error>(read).message;
        EXPECT_EQ(std::get<RecordFile>(read).format, format);
        // Compares all samples at once, so -0.0125 and the odd link must come back exactly.
        EXPECT_EQ(std::get<RecordFile>(read).samples, samples);
        EXPECT_FALSE(std::get<RecordFile>(read).lastLineCut);
    }
}

// 22:30 UTC on 1 July is 00:30 on 2 July at +02:00, so both the offset and the date must follow
// summer time.
TEST_F(Records, LocalTimeFollowsSummerTime)
{
    // No time is given for opening: without rotation the file name does not depend on it.
    auto opened = Writer::open(m_folder / "summer.jsonl", Format::JsonLines, Rotation::None);
    ASSERT_EQ(std::get<Writer>(opened).write(reading(utc(2026, 7, 1, 22, 30, 0), "ad1", 1, 1, "V")), std::nullopt);
    EXPECT_NE(contentOf(m_folder / "summer.jsonl").find("\"time_local\":\"2026-07-02T00:30:00.000+02:00\""),
              std::string::npos);
}

// One boundary between periods: a sample at `before` and one 1 ms later must land in two different
// files.
struct RotationCase {
    Rotation rotation;
    Clock::time_point before;  // the last instant of a period, local time
    std::string beforeFile;
    std::string afterFile;     // the file of the instant 1 ms later
};

TEST_F(Records, RotationStartsANewFileNamedForEachHourOrDay)
{
    // The boundaries are local. 08:59:59.999 UTC is 09:59:59.999 local, the end of hour 09, and
    // 22:59:59.999 UTC is 23:59:59.999 local, the end of the day, an hour before midnight in UTC.
    const std::vector<RotationCase> cases = {
        {Rotation::Hourly, utc(2026, 12, 15, 8, 59, 59, 999), "trend-2026-12-15T09.csv", "trend-2026-12-15T10.csv"},
        {Rotation::Daily, utc(2026, 12, 15, 22, 59, 59, 999), "trend-2026-12-15.csv", "trend-2026-12-16.csv"},
    };
    for (const RotationCase& rotation : cases) {
        // Each case starts with an empty folder, so files of the case before cannot be taken for
        // its own.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directory(m_folder);
        // Ten minutes earlier is still the same period, so opening already creates the first file
        // and the first write stays in it.
        auto opened = Writer::open(m_folder / "trend.csv", Format::Csv, rotation.rotation, rotation.before - 10min);
        ASSERT_TRUE(std::holds_alternative<Writer>(opened)) << std::get<Error>(opened).message;
        Writer& writer = std::get<Writer>(opened);
        EXPECT_EQ(writer.currentFile(), m_folder / rotation.beforeFile);
        ASSERT_EQ(writer.write(reading(rotation.before, "ad1", 1, 0.5, "V")), std::nullopt);
        ASSERT_EQ(writer.write(reading(rotation.before + 1ms, "ad1", 2, 1.5, "V")), std::nullopt);
        EXPECT_EQ(writer.currentFile(), m_folder / rotation.afterFile);

        // One sample in each file shows that nothing was written twice or to the wrong side.
        // readFile also refuses a CSV file without its header, so the second file must have got
        // one of its own.
        for (const auto& [file, raw] : {std::pair{rotation.beforeFile, 1}, std::pair{rotation.afterFile, 2}}) {
            auto read = readFile(m_folder / file);
            ASSERT_TRUE(std::holds_alternative<RecordFile>(read)) << file;
            ASSERT_EQ(std::get<RecordFile>(read).samples.size(), 1u) << file;
            EXPECT_EQ(std::get<RecordFile>(read).samples[0].raw, raw) << file;
        }
    }
}

// A recording started again in the same hour goes on in its file: one header, whole lines.
TEST_F(Records, ReopeningAppendsAfterTheLastWholeLine)
{
    const auto file = written(m_folder, Format::Csv, {reading(kNine, "ad1", 1, 0.5, "V")});
    // The temporary stream is closed at the end of the statement, so the piece is in the file
    // before it is opened again.
    std::ofstream(file, std::ios::app) << "2026-12-15T09:00:00.1";  // cut by a crash
    {
        auto again = Writer::open(file, Format::Csv, Rotation::None, kNine);
        ASSERT_TRUE(std::holds_alternative<Writer>(again)) << std::get<Error>(again).message;
        ASSERT_EQ(std::get<Writer>(again).write(reading(kNine + 1s, "ad1", 2, 1, "V")), std::nullopt);
    }
    auto read = readFile(file);
    ASSERT_TRUE(std::holds_alternative<RecordFile>(read)) << std::get<Error>(read).message;
    ASSERT_EQ(std::get<RecordFile>(read).samples.size(), 2u);
    EXPECT_EQ(std::get<RecordFile>(read).samples[1].raw, 2);

    // The file starts with the t of time_utc where JSON lines need a {, so the format does not
    // match.
    auto other = Writer::open(file, Format::JsonLines, Rotation::None, kNine);
    ASSERT_TRUE(std::holds_alternative<Error>(other));
    EXPECT_NE(std::get<Error>(other).message.find("something other than a record in this format"), std::string::npos);
}

// `message` is the start of the error expected for `text`; what follows it is not compared.
struct MalformedCase {
    std::string text;
    std::string message;
};

TEST_F(Records, MalformedInputIsRefusedNamingTheLine)
{
    const std::string header = std::string(kCsvHeader) + "\r\n";
    const std::string good = "2026-12-15T09:00:00.123Z,2026-12-15T10:00:00.123+01:00,l,3,470,ad1,2048,4.75,V,ok,\r\n";
    // Each text but the empty one ends in a line feed; without it readText would take the bad line
    // for one cut short and return no error. The unquoted 4,75 splits into two fields, and as that
    // line has no comma at its end it still has 11, so the unit V lands in the status column. A
    // local time of 10:00 at +02:00 is 08:00 UTC, not 09:00. In the last case the characters are
    // counted from 1, which puts the x at 17.
    const std::vector<MalformedCase> cases = {
        {"", "the file is empty"},
        {"hello\n", "line 1 is neither the CSV header"},
        {header + good + "2026-12-15T09:00:00.123Z,x\r\n", "line 3: it has 2 fields where the header names 11"},
        {header + "2026-12-15T09:00:00.123Z,2026-12-15T10:00:00.123+02:00,l,3,470,ad1,1,1,V,ok,\n",
         "line 2: time_local \"2026-12-15T10:00:00.123+02:00\" is not the instant of time_utc"},
        {header + "2026-12-15T09:00:00.123Z,2026-12-15T10:00:00.123+01:00,l,3,470,ad1,1,4,75,V,ok\n",
         "line 2: status \"V\" is neither ok nor gap"},
        {header + "2026-12-15T09:00:00.123Z,2026-12-15T10:00:00.123+01:00,l,3,470,ad1,1,\"4,75\",V,ok,\n",
         "line 2: value \"4,75\" is not a number such as 4.75"},
        {header + "2026-12-15T09:00:00.123Z,2026-12-15T10:00:00.123+01:00,l,3,470,ad1,1,,V,gap,x\n",
         "line 2: a gap gives a raw reading or a value"},
        {header + "2026-12-15T09:00:00.123Z,2026-12-15T10:00:00.123+01:00,l\"x,3,470,ad1,1,1,V,ok,\n",
         "line 2: a quote in the middle of field 3"},
        {"{\"time_utc\":\"2026-12-15T09:00:00.123Z\"}\n{\"slave_id\":\"3\"}\n",
         "line 1: time_local \"\" is not a time"},
        {"{\"time_utc\":\"2026-12-15T09:00:00.123Z\",\"x\":1}\n", "line 1: unknown name \"x\""},
        // Beyond what the clock can count.
        {"{\"time_utc\":\"4052-12-15T09:00:00.123Z\"}\n", "line 1: time_utc \"4052-12-15T09:00:00.123Z\" is not a UTC time"},
        {"{\"slave_id\":\"3\"}\n", "line 1: \"slave_id\" is a string where a number belongs"},
        {"{\"point\":\"ad1\",\"point\":\"ad2\"}\n", "line 1: \"point\" is given twice"},
        {"{\"point\":\"ad1\"} x\n", "line 1: text after the object at character 17"},
    };
    for (const MalformedCase& malformed : cases) {
        auto read = readText(malformed.text);
        ASSERT_TRUE(std::holds_alternative<Error>(read)) << malformed.text;
        EXPECT_TRUE(std::get<Error>(read).message.starts_with(malformed.message))
            << std::get<Error>(read).message << "\nfor\n" << malformed.text;
    }
}

// What a crash mid-line leaves: the samples before it, and word that the last was cut.
TEST_F(Records, ALastLineCutShortIsLeftOutAndReported)
{
    const std::string whole = contentOf(written(m_folder, Format::Csv, samplesOfEveryKind()));
    // Twenty characters less takes the line end and the fields after the link, so the last line
    // has too few fields to parse and no line feed.
    auto read = readText(whole.substr(0, whole.size() - 20));
    ASSERT_TRUE(std::holds_alternative<RecordFile>(read)) << std::get<Error>(read).message;
    // Four of the five samples remain.
    EXPECT_EQ(std::get<RecordFile>(read).samples.size(), samplesOfEveryKind().size() - 1);
    EXPECT_TRUE(std::get<RecordFile>(read).lastLineCut);
}

} // namespace
} // namespace record::testing
