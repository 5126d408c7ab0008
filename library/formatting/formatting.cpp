#include "library/formatting/formatting.h"

#include <cmath>
#include <cstdlib>

#include "library/frame/settings.h"
#include "platform/runtime/numtext.h"

namespace px::formatting {

namespace {

constexpr int kMaxDecimals = 99;  // the most the runtime's decimals setting holds
constexpr int kCodeDigits = 15;
constexpr int kDefaultDigits = 10;
constexpr int kDecimalsLeftAt = 2;
constexpr double kLargestCode = 999999999999999.0;  // 15 nines

// The length of the integer part of a converted text (see nstr).
size_t integerLength(const std::string& text, int decimals) {
  if (decimals == 0) return text.size();
  size_t at = text.find(',');
  if (at == std::string::npos) at = text.find('.');
  if (at == std::string::npos) at = text.find(rt::numberSettings().decimalSeparator);
  return at == std::string::npos ? text.size() : at;
}

std::string grouped(const std::string& text, size_t h) {
  if (h < 4) return text;
  std::string out;
  out.reserve(text.size() + h / 3);
  size_t first = h % 3 == 0 ? 3 : h % 3;
  out.append(text, 0, first);
  for (size_t i = first; i < h; i += 3) {
    out += '.';
    out.append(text, i, 3);
  }
  out.append(text, h, std::string::npos);
  return out;
}

// The count of integer digits of the number at the start of a code, leading zeros not
// counted; the same reading as the runtime's text-to-number conversion.
size_t significantDigits(std::string_view code) {
  size_t i = 0;
  while (i < code.size() && (code[i] == ' ' || code[i] == '\t'))
    ++i;
  if (i < code.size() && (code[i] == '-' || code[i] == '+')) ++i;
  while (i < code.size() && code[i] == '0')
    ++i;
  size_t n = 0;
  while (i + n < code.size() && code[i + n] >= '0' && code[i + n] <= '9')
    ++n;
  return n;
}

}  // namespace

int nstrDecimals(int valueType, int decimals) {
  if (decimals != kAutoDecimals) return decimals > kMaxDecimals ? kMaxDecimals : decimals;
  const frame::StdSettings& s = frame::settings();
  switch (valueType) {
    case 5:
      return 0;
    case 0:
      return s.lDecTipo0 ? 2 : 0;
    case 1:
      return s.lDecTipo1 ? 2 : 5;
    default:
      return 2;
  }
}

std::string nstr(double value, int valueType, int decimals, bool showZero) {
  int d = nstrDecimals(valueType, decimals < 0 ? 0 : decimals);
  if (value == 0) {
    if (!showZero) return {};
    if (d == 0) return "0";
    return "0," + std::string(static_cast<size_t>(d), '0');
  }
  std::string sign;
  if (value < 0) {
    sign = "-";
    value = -value;
  }
  rt::NumberSettings& settings = rt::numberSettings();
  settings.decimals = d;
  std::string text(rt::trimBlanks(rt::str(rt::Value::number(value))));
  settings.decimals = kDecimalsLeftAt;
  return sign + grouped(text, integerLength(text, d));
}

std::string codice1(std::string_view code, int width) {
  rt::NumberSettings& settings = rt::numberSettings();
  settings.integerDigits = kCodeDigits;
  std::string text;
  // More than 16 digits cannot give a next code of 15 (-1000000000000000 still does), and
  // the text-to-number conversion would no longer read them exactly.
  if (significantDigits(code) > kCodeDigits + 1) {
    text.assign(kCodeDigits, '*');
  } else {
    rt::Value n = rt::val(code);
    if (n.type() == rt::Type::Integer)
      n = rt::Value::integer(n.asInteger() + 1);  // at most 15 digits: no overflow
    else
      n = rt::Value::number(n.asNumber() + 1);
    if (std::fabs(n.asNumber()) > kLargestCode)
      text.assign(kCodeDigits, '*');
    else
      text = rt::trimBlanks(rt::str(n));
  }
  if (width > 0 && text.size() < static_cast<size_t>(width))
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  settings.integerDigits = kDefaultDigits;
  return text;
}

}  // namespace px::formatting
