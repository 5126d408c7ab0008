/*
 * Keeps the process-wide date format and time separator in function-local statics that dateText
 * and timeText read on every call. "Now" goes through an atomic pointer to the clock in force,
 * which starts at the system clock. applyRegionalFormats overwrites the statics and the decimal
 * separator from the platform. elapsedTime works on time texts alone, turning each into seconds
 * since midnight.
 */
#include "platform/runtime/datetime.h"

#include <atomic>
#include <cstdio>

#include "platform/runtime/numtext.h"

namespace px::rt {

// Lower-cases with OR 0x20, so "DD/MM/YYYY" parses too. For example, "dd/mm/yyyy" gives order
// d,m,y, separator '/' and fourDigitYear true. Day and month take one or two letters and the year
// two or four. A repeated or fourth part, mixed separators, or a leading separator fail.
bool parseDateFormat(std::string_view p, DateFormat& out) {
  DateFormat f;
  int parts = 0;
  char sep = 0;
  bool seen[3] = {false, false, false};
  size_t i = 0;
  while (i < p.size()) {
    char c = static_cast<char>(p[i] | 0x20);
    if (c == 'd' || c == 'm' || c == 'y') {
      size_t j = i;
      while (j < p.size() && static_cast<char>(p[j] | 0x20) == c)
        ++j;
      size_t run = j - i;
      int slot = c == 'd' ? 0 : c == 'm' ? 1 : 2;
      if (parts == 3 || seen[slot]) return false;
      if (c == 'y') {
        if (run != 2 && run != 4) return false;
        f.fourDigitYear = run == 4;
      } else if (run > 2) {
        return false;
      }
      seen[slot] = true;
      f.order[parts++] = c;
      i = j;
    } else {
      if (parts == 0 || parts == 3) return false;
      if (sep != 0 && sep != p[i]) return false;
      // The character after a separator must start a part, so "dd//mm/yy" fails here.
      if (i + 1 < p.size() && static_cast<char>(p[i + 1] | 0x20) != 'd' &&
          static_cast<char>(p[i + 1] | 0x20) != 'm' && static_cast<char>(p[i + 1] | 0x20) != 'y')
        return false;
      sep = p[i];
      ++i;
    }
  }
  // A trailing separator already failed at parts == 3; this catches fewer than three parts, such
  // as "dd/mm".
  if (parts != 3 || sep == 0) return false;
  f.separator = sep;
  out = f;
  return true;
}

// Day and month always come out as two letters, so "d/m/yy" returns as "dd/mm/yy".
std::string dateFormatPattern(const DateFormat& f) {
  std::string out;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out += f.separator;
    if (f.order[i] == 'y')
      out += f.fourDigitYear ? "yyyy" : "yy";
    else
      out += std::string(2, f.order[i]);
  }
  return out;
}

DateFormat& dateFormat() {
  static DateFormat f;
  return f;
}

char& timeSeparator() {
  static char c = ':';
  return c;
}

namespace {
class SystemClock : public Clock {
 public:
  LocalTime now() override { return platformLocalTime(); }
};
// setClock swaps this pointer atomically and hands back the previous clock, which ClockScope
// restores.
std::atomic<Clock*>& clockInForce() {
  static std::atomic<Clock*> c{&systemClock()};
  return c;
}
}  // namespace

Clock& systemClock() {
  static SystemClock c;
  return c;
}

Clock& clock() {
  return *clockInForce().load();
}

Clock& setClock(Clock& c) {
  return *clockInForce().exchange(&c);
}

LocalTime now() {
  return clock().now();
}

Date dateOf(const LocalTime& t) {
  return Date::fromYmd(t.year, t.month, t.day);
}

Date today() {
  return dateOf(now());
}

namespace {
// value (not negative) in at least width digits, zeros in front.
void appendDigits(std::string& out, int value, int width) {
  char buf[12];
  int n = 0;
  // Digits go into buf in reverse and are copied back from the end, with zeros in front up to
  // width. For example, 7 with width 2 gives "07". Longer values are not cut, and negative values
  // print as 0.
  unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < static_cast<int>(sizeof buf));
  for (int i = n; i < width; ++i)
    out += '0';
  while (n > 0)
    out += buf[--n];
}
}  // namespace

std::string dateText(Date d) {
  const DateFormat& f = dateFormat();
  int y, m, dd;
  d.toYmd(y, m, dd);
  std::string out;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out += f.separator;
    std::string part;
    switch (f.order[i]) {
      case 'd':
        appendDigits(part, dd, 2);
        break;
      case 'm':
        appendDigits(part, m, 2);
        break;
      // A two-digit year keeps its last two digits: 2024 gives "24".
      default:
        if (f.fourDigitYear)
          appendDigits(part, y, 4);
        else
          appendDigits(part, y % 100, 2);
    }
    // The digits are formed first and then blanked, so the empty date keeps each part's width.
    if (d.empty()) part.assign(part.size(), ' ');
    out += part;
  }
  return out;
}

std::string timeText(const LocalTime& t) {
  return timeText(t, timeSeparator());
}

std::string timeText() {
  return timeText(now());
}

std::string timeText(const LocalTime& t, char s) {
  std::string out;
  out.reserve(8);
  appendDigits(out, t.hour, 2);
  out += s;
  appendDigits(out, t.minute, 2);
  out += s;
  appendDigits(out, t.second, 2);
  return out;
}

namespace {
// Each digit run fills the next part, and one character after it is skipped. For example,
// "10:05:30" gives 36000 + 300 + 30 = 36330.
int secondsOf(std::string_view t) {
  // hh?mm?ss with any separators; missing parts count as 0.
  int parts[3] = {0, 0, 0};
  int k = 0;
  size_t i = 0;
  while (i < t.size() && k < 3) {
    int v = 0;
    bool any = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      v = v * 10 + (t[i] - '0');
      // The cap keeps a long digit run from overflowing int: 100000 * 3600 still fits.
      if (v > 100000) v = 100000;
      any = true;
      ++i;
    }
    if (any) parts[k++] = v;
    if (i < t.size())
      ++i;
    else
      break;
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}
}  // namespace

std::string elapsedTime(std::string_view start, std::string_view end) {
  int d = secondsOf(end) - secondsOf(start);
  // For example, "23:59:50" to "00:00:10" gives 10 - 86390 + 86400 = 20, "00:00:20".
  if (d < 0) d += 86400;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d / 3600, (d / 60) % 60, d % 60);
  return buf;
}

// Texts formed before the call keep the old formats.
void applyRegionalFormats() {
  RegionalFormats r = platformRegionalFormats();
  dateFormat() = r.date;
  timeSeparator() = r.timeSeparator;
  numberSettings().decimalSeparator = r.decimalSeparator;
}

}  // namespace px::rt
