// Calendar records: field order of comparisons, tolerances, and exact second counts across months and
// leap years.
#include "EngineCore/LowLevel/Core/System/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Nalvora::EngineCore;

namespace {

// Second counts read records as local times: pin the zone so that the expected numbers hold everywhere.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

DateTime Make(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
    return DateTime{year, month, 0, day, hour, minute, second, 0};
}

}  // namespace

TEST_F(DateTimeTest, CompareWalksTheFieldsInOrderAndIgnoresTheDayOfWeek) {
    const DateTime base = Make(2013, 5, 15, 12, 30, 30);
    DateTime weekday = base;
    weekday.dayOfWeek = 4;
    EXPECT_EQ(base.Compare(weekday), 0);

    // Each row: one field raised; a later year wins over every smaller field lowered.
    DateTime later = base;
    later.milliseconds = 1;
    EXPECT_EQ(base.Compare(later), -1);
    EXPECT_EQ(later.Compare(base), 1);
    EXPECT_EQ(Make(2014, 0, 1, 0, 0, 0).Compare(Make(2013, 11, 31, 23, 59, 59)), 1);
    EXPECT_EQ(Make(2013, 6, 1, 0, 0, 0).Compare(Make(2013, 5, 30, 23, 59, 59)), 1);
    EXPECT_EQ(Make(2013, 5, 15, 12, 29, 59).Compare(base), -1);
}

TEST_F(DateTimeTest, ToleranceAppliesPerField) {
    DateTime fiveMinutes = {};
    fiveMinutes.minute = 5;
    const DateTime a = Make(2013, 5, 15, 12, 30, 0);
    EXPECT_EQ(a.CompareWithTolerance(Make(2013, 5, 15, 12, 33, 0), fiveMinutes), 0);
    EXPECT_EQ(a.CompareWithTolerance(Make(2013, 5, 15, 12, 36, 0), fiveMinutes), -1);
    EXPECT_EQ(Make(2013, 5, 15, 12, 36, 0).CompareWithTolerance(a, fiveMinutes), 1);
    // The seconds have no tolerance here: they decide once the minutes are within theirs.
    EXPECT_EQ(a.CompareWithTolerance(Make(2013, 5, 15, 12, 33, 1), fiveMinutes), -1);
    // Fields are walked one by one, not as one time: 12:58 and 13:01 differ by an hour with no tolerance.
    EXPECT_EQ(Make(2013, 5, 15, 12, 58, 0).CompareWithTolerance(Make(2013, 5, 15, 13, 1, 0), fiveMinutes), -1);
}

TEST_F(DateTimeTest, SecondsSinceCountMonthsAndLeapYears) {
    struct Case {
        DateTime later;
        DateTime earlier;
        int32_t seconds;
    };
    const Case cases[] = {
        {Make(2013, 5, 15, 12, 0, 10), Make(2013, 5, 15, 12, 0, 0), 10},
        {Make(2013, 2, 1, 0, 0, 0), Make(2013, 1, 28, 0, 0, 0), 86400},           // 28 February, no leap day
        {Make(2012, 2, 1, 0, 0, 0), Make(2012, 1, 28, 0, 0, 0), 2 * 86400},       // 29 February 2012
        {Make(2013, 1, 1, 0, 0, 0), Make(2013, 0, 31, 0, 0, 0), 86400},           // across a month end
        {Make(2014, 0, 1, 0, 0, 0), Make(2013, 0, 1, 0, 0, 0), 365 * 86400},
        {Make(2013, 0, 1, 0, 0, 0), Make(2012, 0, 1, 0, 0, 0), 366 * 86400},
        {Make(2013, 0, 1, 0, 0, 0), Make(2012, 11, 31, 23, 59, 59), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.later.GetSecondsSince(c.earlier), c.seconds);
        EXPECT_EQ(c.earlier.GetSecondsSince(c.later), -c.seconds);
    }
}

TEST_F(DateTimeTest, SecondsFromNow) {
    const time_t before = time(nullptr);
    const time_t inAnHour = before + 3600;
    struct tm local;
    ASSERT_NE(localtime_r(&inAnHour, &local), nullptr);
    const DateTime future = Make(static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon),
                                 static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_hour),
                                 static_cast<uint16_t>(local.tm_min), static_cast<uint16_t>(local.tm_sec));
    const int32_t seconds = future.GetSecondsFromNow();
    // An hour less the whole seconds that passed meanwhile, however many a loaded machine took.
    const time_t passed = time(nullptr) - before;
    EXPECT_GE(seconds, 3600 - passed);
    EXPECT_LE(seconds, 3600);
}
