#pragma once
// Moments given by their calendar date and time, for the tests that set a
// file's time or read one back.
#include <ctime>

namespace testing_support {

inline std::tm calendar(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

// The moment of that date and time in UTC.
inline std::time_t utcMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm = calendar(year, month, day, hour, minute, second);
    return timegm(&tm);
}

// The moment of that date and time in the local time zone (summer time as
// the zone has it on that day).
inline std::time_t localMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm = calendar(year, month, day, hour, minute, second);
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace testing_support
