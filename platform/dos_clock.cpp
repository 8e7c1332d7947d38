// The system date and time and the BIOS tick count, from local time (or a
// frozen clock that tests set).
#include "platform/dos.h"

#include <cmath>
#include <ctime>

namespace {

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;

struct FakeClock {
    bool enabled = false;
    DosDate date;
    double seconds = 0;
};

FakeClock fake;

// Local date and time now, seconds of the day with their fraction.
void local_now(DosDate& d, double& seconds) {
    if (fake.enabled) {
        d = fake.date;
        seconds = fake.seconds;
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.day_of_week = tm.tm_wday;
    seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec / 1e9;
}

}  // namespace

void dos_getdate(DosDate& d) {
    double seconds = 0;
    local_now(d, seconds);
}

void dos_gettime(DosTime& t) {
    DosDate d;
    double seconds = 0;
    local_now(d, seconds);
    const long whole = long(seconds);
    t.hour = int(whole / 3600 % 24);
    t.minute = int(whole / 60 % 60);
    t.second = int(whole % 60);
    t.hundredths = int((seconds - double(whole)) * 100);
}

uint32_t bios_ticks() {
    DosDate d;
    double seconds = 0;
    local_now(d, seconds);
    return uint32_t(std::floor(seconds * kTicksPerSecond));
}

void dos_fake_clock(bool enabled, const DosDate& d, double seconds_of_day) {
    fake.enabled = enabled;
    fake.date = d;
    fake.seconds = seconds_of_day;
    if (!enabled) return;
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    if (std::mktime(&tm) != time_t(-1)) fake.date.day_of_week = tm.tm_wday;
}
