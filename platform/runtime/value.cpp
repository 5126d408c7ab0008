/*
 * Dates are stored as Julian day numbers and converted to and from year, month and day by era
 * arithmetic over a calendar whose year starts in March. A Value's typed reads look into its
 * variant and return a fixed blank when another type is held. Those blanks live in file-scope
 * constants, so a read by reference never refers to a temporary. Arrays give 1-based access with a
 * bound check, and types get one-letter names.
 */
#include "platform/runtime/value.h"

#include <cmath>
#include <limits>

#include "platform/runtime/error.h"

namespace px::rt {

namespace {
// Days from the civil calendar (proleptic Gregorian), after H. Hinnant's algorithm.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, so the leap day ends a
  // computational year; for 1970-01-01, y becomes 1969.
  y -= m <= 2;
  // Floor division into 400-year eras of 146097 days, negative years included; 1969 gives era 4
  // and yoe 369.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, doe is 135080 and 4*146097+135080-719468 = 0, so the result counts days from
  // the Unix epoch.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
constexpr int64_t kJulianOfEpoch = 2440588;  // 1970-01-01

// Called only after month is checked to 1..12, so kDays[m - 1] stays in range; 1900 gets 28
// February days, 2000 gets 29.
int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// The blanks that the typed reads return by reference; they must outlive every caller.
const std::string kEmptyString;
const ArrayRef kNoArray;
const ObjectRef kNoObject;
const CodeBlock kNoCodeBlock;
}  // namespace

Date Date::fromYmd(int year, int month, int day) {
  // Year 0, month 13 or 2023-02-29 give the empty date instead of a day number.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return Date{};
  return Date{static_cast<int32_t>(daysFromCivil(year, month, day) + kJulianOfEpoch)};
}

void Date::toYmd(int& year, int& month, int& day) const {
  if (julian == 0) {
    year = month = day = 0;
    return;
  }
  // Inverse of daysFromCivil: julian 2440588 gives z 719468, era 4, doe 135080, yoe 369, doy 306,
  // mp 10, hence day 1, month 1, year 1969+1 = 1970.
  int64_t z = static_cast<int64_t>(julian) - kJulianOfEpoch + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

int32_t Date::ymd() const {
  int y, m, d;
  toYmd(y, m, d);
  return y * 10000 + m * 100 + d;
}

Value Value::array(ArrayRef a) {
  return Value(Rep(std::in_place_index<4>, std::move(a)));
}
Value Value::array(std::vector<Value> items) {
  return array(std::make_shared<Array>(std::move(items)));
}

int64_t Value::asInteger() const {
  if (auto* i = std::get_if<int64_t>(&rep_)) return *i;
  if (auto* x = std::get_if<double>(&rep_)) {
    // NaN reads as 0, and magnitudes past 9.2e18 saturate before the cast could leave the int64
    // range; -21.9 truncates to -21.
    if (std::isnan(*x)) return 0;
    if (*x >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (*x <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(*x);
  }
  return 0;
}

double Value::asNumber() const {
  if (auto* i = std::get_if<int64_t>(&rep_)) return static_cast<double>(*i);
  if (auto* x = std::get_if<double>(&rep_)) return *x;
  return 0.0;
}

bool Value::asLogic() const {
  if (auto* b = std::get_if<bool>(&rep_)) return *b;
  return false;
}

const std::string& Value::asString() const {
  if (auto* s = std::get_if<std::string>(&rep_)) return *s;
  // A symbol reads as its name.
  if (auto* s = std::get_if<Symbol>(&rep_)) return s->name;
  return kEmptyString;
}

Date Value::asDate() const {
  if (auto* d = std::get_if<Date>(&rep_)) return *d;
  return Date{};
}

const ArrayRef& Value::asArray() const {
  if (auto* a = std::get_if<ArrayRef>(&rep_)) return *a;
  return kNoArray;
}

const ObjectRef& Value::asObject() const {
  if (auto* o = std::get_if<ObjectRef>(&rep_)) return *o;
  return kNoObject;
}

void* Value::asPointer() const {
  if (auto* p = std::get_if<void*>(&rep_)) return *p;
  return nullptr;
}

const CodeBlock& Value::asCodeBlock() const {
  if (auto* c = std::get_if<CodeBlock>(&rep_)) return *c;
  return kNoCodeBlock;
}

const Value& Array::at(size_t i) const {
  // Index 0 and anything above size() go to the bound error with the index and size; index i maps
  // to items_[i - 1].
  if (i < 1 || i > items_.size()) raiseBoundError(i, items_.size());
  return items_[i - 1];
}

void Array::set(size_t i, Value v) {
  if (i < 1 || i > items_.size()) raiseBoundError(i, items_.size());
  items_[i - 1] = std::move(v);
}

const char* typeName(Type t) {
  // Integer and Float both name as N, so the name does not tell them apart.
  switch (t) {
    case Type::Nil:
      return "U";
    case Type::Integer:
      return "N";
    case Type::Date:
      return "D";
    case Type::Float:
      return "N";
    case Type::Array:
      return "A";
    case Type::Object:
      return "O";
    case Type::String:
      return "C";
    case Type::Logic:
      return "L";
    case Type::CodeBlock:
      return "B";
    case Type::Symbol:
      return "S";
    case Type::Pointer:
      return "P";
  }
  return "U";
}

}  // namespace px::rt
