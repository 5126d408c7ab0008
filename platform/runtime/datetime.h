// Dates and times under the formats in force in the process: the date format (order of
// day, month and year, separator, year digits) and the time separator. The formats start
// as "mm/dd/yyyy" and ':'; applyRegionalFormats switches them, and the decimal separator,
// to the regional settings (Windows: the user's short-date format with a four-digit year
// and time separator; Linux: the process locale of the environment).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace px::rt {

struct DateFormat {
  char order[3] = {'m', 'd', 'y'};  // the three parts in their order
  char separator = '/';
  bool fourDigitYear = true;
};

// Parses a pattern such as "dd/mm/yyyy", "yyyy-mm-dd" or "mm.dd.yy"; false when it is
// not one of these shapes.
bool parseDateFormat(std::string_view pattern, DateFormat& out);
std::string dateFormatPattern(const DateFormat& f);

DateFormat& dateFormat();
char& timeSeparator();

// Local date and time of a moment.
struct LocalTime {
  int year, month, day, hour, minute, second;
};

// Where the system reads "now": the lock register's entries and the logs' lines read the
// date and the time of day through the clock in force, never from the system directly. The
// clock in force is the system's local time unless another one is set (tests: a fixed
// moment, midnight, a clock that moves on at each reading).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
};
// The system's local time (one implementation per platform).
Clock& systemClock();
// The clock in force.
Clock& clock();
// Sets the clock in force; answers the one it replaces. The clock set must outlive its use.
Clock& setClock(Clock& c);
// A clock that answers what a function gives.
class FunctionClock : public Clock {
 public:
  explicit FunctionClock(std::function<LocalTime()> f) : f_(std::move(f)) {}
  LocalTime now() override { return f_(); }

 private:
  std::function<LocalTime()> f_;
};
// Sets a clock for its own lifetime, and the one it replaced again at its end.
class ClockScope {
 public:
  explicit ClockScope(Clock& c) : saved_(setClock(c)) {}
  ~ClockScope() { setClock(saved_); }
  ClockScope(const ClockScope&) = delete;
  ClockScope& operator=(const ClockScope&) = delete;

 private:
  Clock& saved_;
};

// Now, by the clock in force: one reading, so that its date and its time of day belong
// together (two readings may fall on either side of midnight).
LocalTime now();
Date dateOf(const LocalTime& t);
Date today();
// The date as text under the date format; the empty date gives blanks in the same shape
// ("  /  /    ").
std::string dateText(Date d);
// The time of day, hours, minutes and seconds two digits each, joined by the separator
// (the time separator in force unless given).
std::string timeText(const LocalTime& t);
std::string timeText(const LocalTime& t, char separator);
std::string timeText();
// Elapsed time from start to end (both time texts): "hh:mm:ss" with colons; an end
// before the start counts as on the next day.
std::string elapsedTime(std::string_view start, std::string_view end);

// The regional formats of the platform (one implementation per platform).
struct RegionalFormats {
  DateFormat date;
  char timeSeparator = ':';
  char decimalSeparator = '.';
};
RegionalFormats platformRegionalFormats();
// Switches the date format, the time separator and the decimal separator to them.
void applyRegionalFormats();

// Local date and time of now from the system (one implementation per platform); read it
// through the clock in force.
LocalTime platformLocalTime();

}  // namespace px::rt
