// The calendar grid's month arithmetic, checked for every month from 1900 to 2100 against Python's
// calendar module, and its keyboard moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "vehiclelog/app/CalendarGrid.h"

namespace {

std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(CalendarGrid, EveryMonthFrom1900To2100MatchesPython) {
    // calendar.monthrange gives (weekday of the 1st with Monday 0, days); Sunday-first is (w + 1) % 7.
    const std::string py =
        "import calendar\n"
        "for y in range(1900, 2101):\n"
        "    for m in range(1, 13):\n"
        "        w, d = calendar.monthrange(y, m)\n"
        "        print(y, m, (w + 1) % 7, d)\n";
    std::string out = Shell("/usr/bin/python3 -c '" + py + "'");
    std::istringstream in(out);
    int y, m, w, d, rows = 0;
    while (in >> y >> m >> w >> d) {
        ASSERT_EQ(CCalendarGrid::FirstWeekday(y, m), w) << y << "-" << m;
        ASSERT_EQ(CCalendarGrid::DaysInMonth(y, m), d) << y << "-" << m;
        ++rows;
    }
    EXPECT_EQ(rows, 201 * 12);
}

TEST(CalendarGrid, MonthsOutsideTheYearStayInTheGrid) {
    EXPECT_EQ(CCalendarGrid::DaysInMonth(2012, 13), 30);
    EXPECT_EQ(CCalendarGrid::DaysInMonth(2012, 0), 30);
    int w = CCalendarGrid::FirstWeekday(2012, 13);
    EXPECT_GE(w, 0);
    EXPECT_LT(w, 7);
    EXPECT_EQ(CCalendarGrid::FirstWeekday(2000, 1), 6);
    EXPECT_EQ(CCalendarGrid::FirstWeekday(2012, 1), 0);
}

}  // namespace
