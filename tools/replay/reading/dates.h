// Dates as recordings and annotation files write them, as seconds since 1970-01-01.
#ifndef REPLAY_READING_DATES_H
#define REPLAY_READING_DATES_H

#include <string>

namespace replay {

// Seconds since 1970-01-01 of a date and time of day (proleptic Gregorian, no time zone).
double civil_seconds(int year, int month, int day, int hour, int minute, double second);

// "YYYY-MM-DD hh:mm:ss[.fff]" (or with a T), spaces around it allowed, as seconds since
// 1970; false for anything else, a day or time that does not exist included (month 13,
// 30 February, 24:00, seconds "nan" or "inf").
bool date_seconds(const std::string &text, double &seconds);

}  // namespace replay

#endif
