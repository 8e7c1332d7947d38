// The system clock: date, time and BIOS ticks from local time, and the frozen
// clock of the tests.
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Each row freezes the clock at a date and a number of seconds since midnight, then reads it back
// through all three calls. 3661.5 s is 1 h, 1 min, 1 s and 50 hundredths. Ticks are cut down, not
// rounded: 86399.99 s comes to 1573039.86 ticks and must read 1573039.
TEST(DosClock, FrozenClockGivesDateTimeAndTicks) {
    // wday counts from Sunday as 0, so Tuesday, 22 December 2026, is 2.
    struct Case { DosDate date; double seconds; int wday; DosTime time; uint32_t ticks; };
    const Case cases[] = {
        {{2026, 12, 22}, 0.0, 2, {0, 0, 0, 0}, 0},
        {{2026, 12, 22}, 43200.0, 2, {12, 0, 0, 0}, 786520},  // 43200 * 1193180 / 65536
        {{1999, 12, 31}, 86399.99, 5, {23, 59, 59, 99}, 1573039},
        {{2000, 2, 29}, 3661.5, 2, {1, 1, 1, 50}, 66663},
    };
    for (const Case& c : cases) {
        dos_fake_clock(true, c.date, c.seconds);
        DosDate d;
        DosTime t;
        dos_getdate(d);
        dos_gettime(t);
        EXPECT_EQ(d.year, c.date.year);
        EXPECT_EQ(d.month, c.date.month);
        EXPECT_EQ(d.day, c.date.day);
        EXPECT_EQ(d.day_of_week, c.wday) << c.date.year << "-" << c.date.month;
        EXPECT_EQ(t.hour, c.time.hour) << c.seconds;
        EXPECT_EQ(t.minute, c.time.minute) << c.seconds;
        EXPECT_EQ(t.second, c.time.second) << c.seconds;
        EXPECT_EQ(t.hundredths, c.time.hundredths) << c.seconds;
        EXPECT_EQ(bios_ticks(), c.ticks) << c.seconds;
    }
    // Back to the real clock, or the last row's date would stay frozen for whatever runs next in
    // this process.
    dos_fake_clock(false);
}

TEST(DosClock, RealClockIsLocalTime) {
    dos_fake_clock(false);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    DosDate d;
    DosTime t;
    dos_getdate(d);
    dos_gettime(t);
    const uint32_t ticks = bios_ticks();
    EXPECT_EQ(d.year, tm.tm_year + 1900);
    EXPECT_EQ(d.day_of_week, tm.tm_wday);
    const long seconds = t.hour * 3600L + t.minute * 60L + t.second;
    const long expected = tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec;
    // The clocks are read one after the other, so a second may turn in between; the tick check
    // allows one more for the cut fraction.
    EXPECT_LE(std::labs(seconds - expected), 2);
    EXPECT_LE(std::labs(long(ticks / 18.2065) - expected), 3);
    // 86400 * 1193180 / 65536 is 1573040.04, so 1573040 is the last tick count a day can show.
    EXPECT_LT(ticks, 1573041u);  // below a day's worth of ticks
}

}  // namespace
