// A scratch folder of its own for each test, and samples to write into it.
#pragma once

#include <record/record.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace record::testing {

using namespace std::chrono_literals;

// An instant given in UTC, to the millisecond.
inline Clock::time_point utc(int year, int month, int day, int hour, int minute, int second, int millisecond = 0)
{
    const auto date = std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month),
                                                  std::chrono::day(day));
    return Clock::time_point(std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hour) +
                             std::chrono::minutes(minute) + std::chrono::seconds(second) +
                             std::chrono::milliseconds(millisecond));
}

inline Sample reading(Clock::time_point time, std::string point, int64_t raw, double value, std::string unit)
{
    return {.time = time, .link = "/dev/ttyUSB0", .slaveId = 3, .model = 470, .point = std::move(point),
            .unit = std::move(unit), .raw = raw, .value = value, .gap = std::nullopt};
}

inline std::string contentOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class RecordFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Under the C library's locale of the environment: de_DE in the second run, which
        // must not pass in "C" where the machine lacks it.
        if (std::setlocale(LC_ALL, "") == nullptr)
            FAIL() << "the locale " << std::getenv("LC_ALL") << " is missing (tools/setup generates it)";
        // Central European time, written out so that no time zone files are needed.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        std::string pattern = (std::filesystem::temp_directory_path() / "record_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path m_folder;
};

} // namespace record::testing
