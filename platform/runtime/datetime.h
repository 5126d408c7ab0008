// Dates and times under the formats in force in the process: the date format (order of
// day, month and year, separator, year digits) and the time separator. The formats start
// as "mm/dd/yyyy" and ':'; applyRegionalFormats switches them, and the decimal separator,
// to the regional settings (Windows: the user's short-date format with a four-digit year
// and time separator; Linux: the process locale of the environment).
#pragma once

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

Date today();
// The date as text under the date format; the empty date gives blanks in the same shape
// ("  /  /    ").
std::string dateText(Date d);
// The time of day, hours, minutes and seconds two digits each, joined by the time
// separator.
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

// Local date and time of now (one implementation per platform).
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime platformLocalTime();

}  // namespace px::rt
