/*
 * Decodes a field's bytes in a record once, in decodeField, into a FieldDatum that fieldToValue
 * turns into a dynamic value. valueToField writes values back into C, N, D and L fields, and
 * blankValue gives each type's blank. The N/F text goes through parseNumber and the D text through
 * parseDate, which read the digits with std::from_chars or by hand, never through the locale. A
 * FieldDatum's text is a view into the caller's record, so it is good only while that buffer
 * lives.
 */
#include "platform/table/dbf/field.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/runtime/endian.h"
#include "platform/runtime/numtext.h"

namespace px::table::dbf {

// Blanks give 0, and so does text that from_chars cannot read or reads out of range, since x then
// keeps its 0.
double parseNumber(std::string_view t) {
  t = rt::trimBlanks(t);
  if (t.empty()) return 0;
  // from_chars takes a leading minus but not a plus, so the plus is dropped here: "+1,5" becomes
  // "1.5" below and gives 1.5.
  if (t[0] == '+') t.remove_prefix(1);
  std::string s(t);
  for (char& c : s)
    if (c == ',') c = '.';
  // The longest number at the start, as strtod reads it but always with a decimal point.
  double x = 0;
  std::from_chars(s.data(), s.data() + s.size(), x);
  // from_chars reads "inf" and "nan" as well; those and any other non-finite result count as 0.
  if (!std::isfinite(x)) return 0;
  return x;
}

rt::Date parseDate(std::string_view t) {
  if (t.size() != 8) return rt::Date{};
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (t[i] < '0' || t[i] > '9') return rt::Date{};
    v[i] = t[i] - '0';
  }
  // For "20240229": y 2024, m 2, d 29; fromYmd gives the empty date for a day that does not exist,
  // such as 20230229 or month 13.
  const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int m = v[4] * 10 + v[5];
  const int d = v[6] * 10 + v[7];
  return rt::Date::fromYmd(y, m, d);
}

FieldDatum decodeField(const Field& f, const uint8_t* record) {
  const uint8_t* p = record + f.offset;
  FieldDatum d;
  // The text is always set, so a type that breaks out of the switch, or an unknown type, comes
  // back as Kind Text with the raw bytes.
  d.text = std::string_view(reinterpret_cast<const char*>(p), f.length);
  // Sets the kind and number on d and returns a copy of it.
  auto number = [&](double x, FieldDatum::Kind k) {
    d.kind = k;
    d.number = x;
    return d;
  };
  switch (f.type) {
    case 'N':
    case 'F':
      return number(parseNumber(d.text), FieldDatum::Number);
    case 'D':
      return number(parseDate(d.text).julian, FieldDatum::Date);
    case 'L':
      d.kind = FieldDatum::Logic;
      // Only the first byte counts. The length check keeps text[0] inside the field, and the last
      // test stops a NUL byte from counting as true, since strchr finds the string's own
      // terminator.
      d.logic = f.length > 0 && std::strchr("TtYy", d.text[0]) != nullptr && d.text[0] != 0;
      return d;
    case 'I':
      // I, T, Y and B need their full width of little-endian bytes; a shorter field falls back to
      // text.
      if (f.length < 4) break;
      return number(static_cast<int32_t>(rt::getLe32(p)), FieldDatum::Integer);
    case 'T': {
      if (f.length < 8) break;
      const double day = static_cast<int32_t>(rt::getLe32(p));
      const double ms = static_cast<int32_t>(rt::getLe32(p + 4));
      // The fraction of the day: 43,200,000 ms gives day + 0.5.
      return number(day + ms / 86400000.0, FieldDatum::DateTime);
    }
    case 'Y': {
      if (f.length < 8) break;
      const uint64_t v = uint64_t(rt::getLe32(p)) | uint64_t(rt::getLe32(p + 4)) << 32;
      // Currency is a signed 64-bit count of ten-thousandths: 125000 gives 12.5.
      return number(static_cast<double>(static_cast<int64_t>(v)) / 10000.0, FieldDatum::Number);
    }
    case 'B': {
      if (f.length < 8) break;
      const uint64_t v = uint64_t(rt::getLe32(p)) | uint64_t(rt::getLe32(p + 4)) << 32;
      double x;
      // memcpy carries the bits into the double without breaking aliasing rules.
      std::memcpy(&x, &v, 8);
      return number(std::isfinite(x) ? x : 0, FieldDatum::Number);
    }
    default:
      break;
  }
  return d;
}

rt::Value blankValue(const Field& f) {
  switch (f.type) {
    case 'C':
      return rt::Value::string(std::string(f.length, ' '));
    case 'N':
      return f.decimals == 0 ? rt::Value::integer(0) : rt::Value::number(0);
    case 'F':
    case 'B':
    case 'Y':
      return rt::Value::number(0);
    case 'I':
      return rt::Value::integer(0);
    case 'D':
    case 'T':
      return rt::Value::date(rt::Date{});
    case 'L':
      return rt::Value::logic(false);
    default:
      return rt::Value::string("");
  }
}

rt::Value fieldToValue(const Field& f, const uint8_t* record) {
  const FieldDatum d = decodeField(f, record);
  switch (f.type) {
    case 'N':
    case 'F':
      // Only an N field with no decimals becomes an integer, and only below 9.2e18, under the
      // int64 limit of about 9.22e18, so the cast stays defined; larger values stay floats.
      if (f.type == 'N' && f.decimals == 0 && std::fabs(d.number) < 9.2e18)
        return rt::Value::integer(static_cast<int64_t>(d.number));
      return rt::Value::number(d.number);
    case 'D':
      // decodeField put the Julian day, or 0 for the empty date, into number.
      return rt::Value::date(rt::Date{static_cast<int32_t>(d.number)});
    case 'L':
      return rt::Value::logic(d.logic);
    case 'I':
      return rt::Value::integer(static_cast<int64_t>(d.number));
    case 'T':
      // The time of day is dropped: floor keeps only the day part.
      return rt::Value::date(rt::Date{static_cast<int32_t>(std::floor(d.number))});
    case 'Y':
    case 'B':
      return rt::Value::number(d.number);
    default:  // C, M and the others: the bytes as they are
      return rt::Value::string(std::string(d.text));
  }
}

bool valueToField(const Field& f, uint8_t* record, const rt::Value& v, std::string& why) {
  uint8_t* p = record + f.offset;
  switch (f.type) {
    case 'C': {
      if (!v.isString()) {
        why = "field " + f.name + " takes a text";
        return false;
      }
      const std::string& s = v.asString();
      // Blanks first, then the text cut at the width: "AB" in a C5 field gives "AB   ".
      std::memset(p, ' ', f.length);
      std::memcpy(p, s.data(), std::min<size_t>(s.size(), f.length));
      return true;
    }
    case 'N': {
      if (!v.isNumeric() && !v.isNil()) {
        why = "field " + f.name + " takes a number";
        return false;
      }
      double x = v.asNumber();
      char buf[64];
      // The fixed text with the field's decimals: 3.14159 with 2 decimals gives "3.14", which
      // lands right-aligned in an N6 field as "  3.14".
      auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, f.decimals);
      // Every check comes before the record is touched, so a value that fails leaves the bytes as
      // they were.
      if (r.ec != std::errc() || !std::isfinite(x) || r.ptr - buf > f.length) {
        why = "value does not fit field " + f.name;
        return false;
      }
      size_t n = static_cast<size_t>(r.ptr - buf);
      std::memset(p, ' ', f.length);
      std::memcpy(p + f.length - n, buf, n);
      return true;
    }
    case 'D': {
      if (f.length != 8) {
        why =
            "field " + f.name + " of type D is " + std::to_string(f.length) + " bytes wide, not 8";
        return false;
      }
      if (v.type() != rt::Type::Date && !v.isNil()) {
        why = "field " + f.name + " takes a date";
        return false;
      }
      // A nil value stores as 0, so it becomes blanks below, as does any date outside 1 to
      // 99991231.
      int32_t ymd = v.isNil() ? 0 : v.asDate().ymd();
      if (ymd <= 0 || ymd > 99991231) {
        std::memset(p, ' ', 8);
        return true;
      }
      char buf[16];
      auto r = std::to_chars(buf, buf + sizeof buf, ymd);
      size_t n = static_cast<size_t>(r.ptr - buf);
      // Zeros pad the front: year 1 gives ymd 10101, five digits, written as 00010101.
      std::memset(p, '0', 8);
      std::memcpy(p + 8 - n, buf, n);
      return true;
    }
    case 'L':
      if (!v.isLogic() && !v.isNil()) {
        why = "field " + f.name + " takes a logic value";
        return false;
      }
      // Only the field's first byte is written.
      p[0] = v.asLogic() ? 'T' : 'F';
      return true;
    default:
      // Every other type, I, T, Y, B and M among them, is refused without a write.
      why = "field " + f.name + " of type " + std::string(1, f.type) + " is read-only";
      return false;
  }
}

}  // namespace px::table::dbf
