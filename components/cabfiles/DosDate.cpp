#include "components/cabfiles/DosDate.h"

namespace cabfiles::detail {

void toDosDateTime(std::time_t t, std::uint16_t& date, std::uint16_t& time, bool utc)
{
    std::tm tm{};
    if (!(utc ? gmtime_r(&t, &tm) : localtime_r(&t, &tm)) || tm.tm_year < 80) {
        date = (0 << 9) | (1 << 5) | 1; // 1980-01-01
        time = 0;
        return;
    }
    if (tm.tm_year > 207) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31); // 2107-12-31
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29); // 23:59:58
        return;
    }
    date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // A leap second (60) still fits the 5-bit field as 30.
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

bool fromDosDateTime(std::uint16_t date, std::uint16_t time, std::time_t& t)
{
    const int year = 1980 + (date >> 9);
    const int month = (date >> 5) & 0x0F;
    const int day = date & 0x1F;
    const int hour = time >> 11;
    const int minute = (time >> 5) & 0x3F;
    const int second = (time & 0x1F) * 2;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // The local time less the zone's offset: the offset of two days before
    // or of two days after, whichever gives a moment that has this local
    // time (the earlier when both do: a time the clock showed twice), else,
    // as mktime does, the offset of before (a time the clock skipped).
    // Unlike mktime, localtime_r reads the zone (TZ) only once per process,
    // so that a thread unpacking does not read the environment while
    // another thread changes it.
    const std::time_t asUtc = timegm(&tm);
    bool found = false;
    for (int side = 0; side < 2; ++side) {
        const std::time_t probe = side ? asUtc + 172800 : asUtc - 172800;
        if (!localtime_r(&probe, &tm))
            return false;
        const std::time_t at = asUtc - tm.tm_gmtoff;
        if (!side)
            t = at;
        if (!localtime_r(&at, &tm))
            return false;
        if (asUtc - tm.tm_gmtoff == at && (!found || at < t)) {
            t = at;
            found = true;
        }
    }
    return true;
}

} // namespace cabfiles::detail
