// Adding hours to a date with the Gregorian month lengths, and the date number.
#include "utilities/orbitfetch/AgpsDate.h"

namespace orbitfetch {
namespace {

bool IsLeap(int y) { return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0); }

int DaysIn(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 31;
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

// Carries at most one day, so h must stay within -24 to 24: 23:00 plus 24 gives 47, then 23 on the
// next day. Minutes, seconds and wDayOfWeek pass through unchanged.
SYSTEMTIME AddHours(SYSTEMTIME t, int h) {
    int year = t.wYear, month = t.wMonth, day = t.wDay, hour = t.wHour + h;
    int step = 0;
    if (hour < 0) {
        hour += 24;
        step = -1;
    } else if (hour == 24 && h >= 0) {
        hour = 0;
        step = 1;
    } else if (hour > 24) {
        hour -= 24;
        step = 1;
    }
    if (step > 0 && ++day > DaysIn(year, month)) {
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    } else if (step < 0 && --day < 1) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        // Looked up after month and year have moved back: 1 March 2024 00:00 minus one hour lands
        // on 29 February.
        day = DaysIn(year, month);
    }
    // Without this, year 0 stepped back would wrap to 65535 in the WORD cast.
    if (year < 1) year = 1;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    return t;
}

// 1 March 2024 becomes 20240301, so numeric order is date order.
std::uint32_t DateNumber(const SYSTEMTIME& t) {
    return static_cast<std::uint32_t>(t.wYear) * 10000u + t.wMonth * 100u + t.wDay;
}

}  // namespace orbitfetch
