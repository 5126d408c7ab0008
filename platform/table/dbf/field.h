// A field of the table file and the decoding of its bytes in a record: one reading of each
// type's bytes, which the expressions (EValue) and the table's dynamic values (rt::Value)
// both start from, and the writing of a value into the bytes of the types the driver writes
// (C, N, D, L). Numbers are read and written with std::from_chars/to_chars, never through
// the C library's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace px::table::dbf {

struct Field {
  std::string name;  // upper case
  char type = 'C';
  uint32_t offset = 0;  // in the record, after the deletion flag (first field: 1)
  uint8_t length = 0;
  uint8_t decimals = 0;
  uint8_t flags = 0;
};

// A field's bytes decoded. N and F: the number of the text (blanks: 0); I: the 32-bit
// integer; Y: the currency's 64-bit integer over 10,000; B: the double (0 when not finite);
// D: the Julian day of the YYYYMMDD text (0, the empty date, for blanks or any other text);
// T: the Julian day and the fraction of the day from its milliseconds; L: true for T, t, Y
// or y. C, M, the other types and an I, T, Y or B field too short for its bytes: the text,
// the field's bytes as they are (a view into the record).
struct FieldDatum {
  enum Kind : uint8_t { Text, Number, Integer, Date, DateTime, Logic } kind = Text;
  std::string_view text;
  double number = 0;  // Number, Integer, Date and DateTime
  bool logic = false;
};
FieldDatum decodeField(const Field& f, const uint8_t* record);

// Parses the numeric text of an N/F field (blanks: 0), with a decimal point or comma
// whatever the C library's locale.
double parseNumber(std::string_view text);
// The date of a D field's 8 digits YYYYMMDD; the empty date for blanks, another length,
// anything but digits or a date that does not exist.
rt::Date parseDate(std::string_view text);

// The dynamic value of a field: C text of the full width, N integer with 0 decimals else
// float, F/B/Y float, I integer, D and T date, L logic, M and others the raw text.
rt::Value fieldToValue(const Field& f, const uint8_t* record);
// The blank of a field's type (C: blanks of its width, N: 0, D: empty date, L: false).
rt::Value blankValue(const Field& f);
// Stores a value into a field of a record; false (record unchanged) when the field's type
// cannot be written or the value does not fit.
bool valueToField(const Field& f, uint8_t* record, const rt::Value& v, std::string& why);

}  // namespace px::table::dbf
