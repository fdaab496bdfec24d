// Dates as seconds since 1970-01-01.
#include "reading/dates.h"

#include <cmath>
#include <cstdio>

#include "reading/text.h"

namespace replay {

double civil_seconds(int year, int month, int day, int hour, int minute, double second) {
    // Days from 1970-01-01 of a proleptic Gregorian date (the era-based count).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;
    return static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

namespace {

bool leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Whether the fields make a date and a time of day: months 1 to 12, the days of the month,
// hours 0 to 23, minutes 0 to 59 and seconds from 0 to below 61 (a leap second is 60.x).
bool valid_date(int year, int month, int day, int hour, int minute, double second) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    const int days = kDays[month - 1] + (month == 2 && leap_year(year) ? 1 : 0);
    return day >= 1 && day <= days && std::isfinite(second) && second >= 0 && second < 61;
}

}  // namespace

bool date_seconds(const std::string &text, double &seconds) {
    int y, mo, d, h, mi;
    double s;
    char sep;
    int used = 0;
    const std::string t = trimmed(text);
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%c%2d:%2d:%lf%n", &y, &mo, &d, &sep, &h, &mi, &s,
                    &used) != 7 ||
        static_cast<std::size_t>(used) != t.size() || (sep != ' ' && sep != 'T') ||
        !valid_date(y, mo, d, h, mi, s))
        return false;
    seconds = civil_seconds(y, mo, d, h, mi, s);
    return true;
}

}  // namespace replay
