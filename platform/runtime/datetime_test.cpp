/*
 * Tests the date and time layer through the process-wide settings it reads: dateFormat() and
 * timeSeparator() are references to state shared by every caller. Tests that change them save the
 * old values first and put them back at the end, so later tests see the settings they started
 * with. The clock test installs fixed clocks with nested ClockScope objects, which makes today()
 * and timeText() predictable and shows which clock is in force after each scope ends.
 */
#include "platform/runtime/datetime.h"

#include <gtest/gtest.h>

namespace px::rt {
namespace {

// Accepted patterns come back in one normal form: lower case with two-digit day and month fields.
// Refused are a missing field, a three-digit year, a repeated field, mixed separators, an empty
// pattern and a pattern with no separators.
TEST(DateFormatTest, PatternsAreParsedOrRefused) {
  struct Case {
    const char* pattern;
    bool ok;
    const char* normal;
  } cases[] = {
      {"dd/mm/yyyy", true, "dd/mm/yyyy"},
      {"MM-DD-YY", true, "mm-dd-yy"},
      {"yyyy.mm.dd", true, "yyyy.mm.dd"},
      {"d/m/yyyy", true, "dd/mm/yyyy"},
      {"dd/mm", false, ""},
      {"dd/mm/yyy", false, ""},
      {"dd/dd/yyyy", false, ""},
      {"dd/mm-yyyy", false, ""},
      {"", false, ""},
      {"ddmmyyyy", false, ""},
  };
  for (const Case& c : cases) {
    // A new DateFormat for each case, so a case cannot pass on what an earlier case left behind.
    DateFormat f;
    EXPECT_EQ(parseDateFormat(c.pattern, f), c.ok) << c.pattern;
    if (c.ok) {
      // Only accepted cases are compared; the empty normal text of refused cases is never read.
      EXPECT_EQ(dateFormatPattern(f), c.normal);
    }
  }
}

TEST(DateTextTest, DatesFollowTheFormatInForce) {
  DateFormat saved = dateFormat();
  Date d = Date::fromYmd(2014, 7, 27);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {{"dd/mm/yyyy", "27/07/2014"},
               {"mm/dd/yyyy", "07/27/2014"},
               {"yyyy-mm-dd", "2014-07-27"},
               {"dd.mm.yy", "27.07.14"}};
  for (const Case& c : cases) {
    // Parsing into dateFormat() changes the format dateText uses, so "dd.mm.yy" writes 2014 as
    // "14".
    ASSERT_TRUE(parseDateFormat(c.pattern, dateFormat()));
    EXPECT_EQ(dateText(d), c.text);
  }
  ASSERT_TRUE(parseDateFormat("dd/mm/yyyy", dateFormat()));
  // An empty Date keeps the separators and puts blanks where the digits go: 2+1+2+1+4 gives 10
  // characters.
  EXPECT_EQ(dateText(Date{}), "  /  /    ");
  dateFormat() = saved;
}

TEST(TimeTest, TimeOfDayAndElapsedTime) {
  // With no arguments, timeText gives hh, mm and ss joined by the separator in force, so the
  // separators sit at positions 2 and 5.
  std::string t = timeText();
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[2], timeSeparator());
  EXPECT_EQ(t[5], timeSeparator());
  struct Case {
    const char *from, *to, *elapsed;
  } cases[] = {{"10:00:00", "10:00:01", "00:00:01"},
               {"10:00:59", "10:01:00", "00:00:01"},
               {"10:00:00", "10:00:00", "00:00:00"},
               {"23:59:59", "00:00:01", "00:00:02"},
               {"08:15:30", "09:20:45", "01:05:15"}};
  // A "to" earlier than "from" is counted across midnight: 23:59:59 to 00:00:01 is 2 seconds.
  for (const Case& c : cases)
    EXPECT_EQ(elapsedTime(c.from, c.to), c.elapsed);
}

// Today and the time of day come from the clock in force while it is set, and from the
// system's again when its scope ends, also when scopes nest.
TEST(ClockTest, NowComesFromTheClockInForce) {
  // Fixed clocks make today() and now() give known values whatever the real time.
  FunctionClock midnight([] { return LocalTime{2014, 7, 27, 23, 59, 59}; });
  FunctionClock morning([] { return LocalTime{2020, 2, 29, 8, 5, 0}; });
  const DateFormat savedFormat = dateFormat();
  const char savedSeparator = timeSeparator();
  ASSERT_TRUE(parseDateFormat("dd/mm/yyyy", dateFormat()));
  timeSeparator() = '.';
  {
    ClockScope outer(midnight);
    EXPECT_EQ(dateText(today()), "27/07/2014");
    EXPECT_EQ(timeText(), "23.59.59");
    {
      ClockScope inner(morning);
      EXPECT_EQ(dateText(today()), "29/02/2020");
      EXPECT_EQ(timeText(now(), ':'), "08:05:00");
    }
    // Once the inner scope ends, the outer clock is in force again.
    EXPECT_EQ(timeText(), "23.59.59");
  }
  dateFormat() = savedFormat;
  timeSeparator() = savedSeparator;
  // Compared by address: with both scopes gone, the clock in force is the system clock object
  // itself.
  EXPECT_EQ(&clock(), &systemClock());
}

TEST(RegionalTest, RegionalFormatsAreUsable) {
  // Values read from the platform, so the test checks only that they are plausible, not what they
  // are.
  RegionalFormats r = platformRegionalFormats();
  EXPECT_TRUE(r.date.fourDigitYear);
  EXPECT_TRUE(r.decimalSeparator == '.' || r.decimalSeparator == ',');
  EXPECT_NE(r.timeSeparator, '\0');
}

}  // namespace
}  // namespace px::rt
