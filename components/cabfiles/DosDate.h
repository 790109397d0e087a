#pragma once
// DOS dates and times, as a cabinet stores each entry's: the writing side
// turns a file's modification time into them, the reading side lists them
// and gives them back to the extracted file.
#include <cstdint>
#include <ctime>

namespace cabfiles::detail {

// t as DOS date (high word) and time (low word), in local time, or in UTC
// when utc; two-second steps, dates before 1980 become 1980-01-01 00:00:00
// and after 2107 2107-12-31 23:59:58.
void toDosDateTime(std::time_t t, std::uint16_t& date, std::uint16_t& time, bool utc = false);
// The DOS date and time as local time; false when they form no valid date
// (month 0, day 31 in a 30-day month, hour 24, ...).
bool fromDosDateTime(std::uint16_t date, std::uint16_t time, std::time_t& t);

} // namespace cabfiles::detail
