/*
 * Converts between runtime values and text. strNumber rounds a double's shortest fixed decimal
 * text and right-aligns it in a width taken from the shared NumberSettings. str and toText choose
 * a form by the value's type, and val reads a leading number back as an integer or float value.
 * The trim, pad and case helpers work byte by byte on single-byte text. Formatting reads
 * numberSettings() on every call, so a change to it applies to the next conversion.
 */
#include "platform/runtime/numtext.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/runtime/datetime.h"

namespace px::rt {

// One process-wide object, built on first use; callers change it through this reference.
NumberSettings& numberSettings() {
  static NumberSettings s;
  return s;
}

namespace {

// The shortest decimal text that reads back as x (|x|, fixed notation), rounded half
// away from zero to the given decimals. Rounding the shortest text, not the binary value,
// gives what an operator expects: 2.675 becomes 2.68.
std::string roundedFixed(double x, int decimals) {
  // Large enough for any double in shortest fixed form: about 309 integer digits at the top of the
  // range, about 326 characters for the smallest subnormal.
  char buf[400];
  // Without a precision, to_chars writes the shortest digits that read back exactly; fabs drops
  // the sign, which strNumber adds back.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed);
  std::string digits(buf, res.ptr);
  std::string intPart = digits, frac;
  if (auto dot = digits.find('.'); dot != std::string::npos) {
    intPart = digits.substr(0, dot);
    frac = digits.substr(dot + 1);
  }
  // Only the first dropped digit decides. For 2.675 with 2 decimals the text is "2.675" and
  // frac[2] is '5', so it rounds up even though the binary value lies just below 2.675.
  bool roundUp = static_cast<int>(frac.size()) > decimals && frac[decimals] >= '5';
  // Short fractions are padded with zeros (12.5 with 5 decimals gives 50000) and long ones are
  // cut; the carry below works only on the kept digits.
  frac.resize(decimals, '0');
  std::string all = intPart + frac;
  if (roundUp) {
    // Carries leftward across fraction and integer digits alike, turning each 9 into 0; 999.996
    // with 2 decimals gives 99999, then 00000.
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0; --i) {
      if (all[i] == '9') {
        all[i] = '0';
      } else {
        ++all[i];
        break;
      }
    }
    // Every digit carried over, so a leading 1 is added: 00000 becomes 100000, which is split as
    // 1000.00.
    if (i < 0) all.insert(all.begin(), '1');
  }
  std::string out = all.substr(0, all.size() - decimals);
  if (decimals > 0) {
    out += '.';
    out += all.substr(all.size() - decimals);
  }
  return out;
}

}  // namespace

std::string strNumber(double x, int decimals) {
  const NumberSettings& s = numberSettings();
  // Clamps decimals to 0..99, which keeps the width and the rounded text bounded.
  if (decimals < 0) decimals = 0;
  if (decimals > 99) decimals = 99;
  // With the defaults and 2 decimals the width is 10 + 1 + 2 = 13; with 0 decimals it is 10.
  int width = s.integerDigits + (decimals > 0 ? decimals + 1 : 0);
  std::string text;
  if (std::isnan(x)) {
    text = "NaN";
  } else if (std::isinf(x)) {
    text = x < 0 ? "-Inf" : "Inf";
  } else {
    text = roundedFixed(x, decimals);
    // A value that rounds to zero gets no minus sign: -0.001 with 2 decimals gives 0.00, and -0.0
    // is caught the same way.
    bool allZero = text.find_first_not_of("0.") == std::string::npos;
    if (std::signbit(x) && !allZero) text.insert(text.begin(), '-');
    // roundedFixed always puts '.' exactly decimals + 1 characters from the end, so it is replaced
    // in place.
    if (decimals > 0) text[text.size() - decimals - 1] = s.decimalSeparator;
  }
  // Text is only padded, never cut; a wider result is returned whole.
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string str(const Value& v) {
  // Integers are written exactly, padded to integerDigits, and never use the decimals setting.
  if (v.type() == Type::Integer) {
    std::string text = std::to_string(v.asInteger());
    int width = numberSettings().integerDigits;
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
    return text;
  }
  if (v.type() == Type::Float) return strNumber(v.asNumber(), numberSettings().decimals);
  return {};
}

Value val(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  size_t start = i;
  // The minus sign stays in num for from_chars; a '+' is erased below because from_chars rejects
  // it.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digitsStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    ++i;
  size_t intDigits = i - digitsStart;
  bool hasDot = false;
  size_t fracDigits = 0;
  if (i < text.size() && text[i] == '.') {
    size_t j = i + 1;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9')
      ++j;
    fracDigits = j - i - 1;
    // A lone '.' with no digits on either side is not taken, so i stays before it.
    if (fracDigits > 0 || intDigits > 0) {
      hasDot = true;
      i = j;
    }
  }
  // No digits at all (empty text, letters, a lone sign or '.') gives integer 0.
  if (intDigits == 0 && fracDigits == 0) return Value::integer(0);
  std::string num(text.substr(start, i - start));
  if (!num.empty() && num[0] == '+') num.erase(0, 1);
  if (!hasDot) {
    int64_t n = 0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), n);
    // When the digits overflow int64, from_chars fails and the float parse below reads them, so 20
    // nines give 1e20.
    if (r.ec == std::errc()) return Value::integer(n);
  }
  double x = 0;
  std::from_chars(num.data(), num.data() + num.size(), x, std::chars_format::fixed);
  return Value::number(x);
}

std::string toText(const Value& v) {
  switch (v.type()) {
    case Type::String:
    case Type::Symbol:
      return v.asString();
    case Type::Integer:
    case Type::Float:
      return str(v);
    case Type::Date:
      return dateText(v.asDate());
    case Type::Logic:
      return v.asLogic() ? ".T." : ".F.";
    case Type::Object:
      // A null object gives empty text instead of a call through it.
      return v.asObject() ? v.asObject()->text() : std::string();
    case Type::Nil:
      return "NIL";
    default:
      return {};
  }
}

// Only spaces count as blanks here, not tabs, unlike the leading skip in val.
std::string_view trimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ')
    --n;
  return s.substr(0, n);
}
std::string_view trimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ')
    ++i;
  return s.substr(i);
}
std::string_view trimBlanks(std::string_view s) {
  return trimLeft(trimRight(s));
}
bool isBlank(std::string_view s) {
  return trimRight(s).empty();
}

std::string padRight(std::string_view s, size_t n) {
  std::string out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}
std::string padLeft(std::string_view s, size_t n) {
  // Longer text is cut to its first n characters, keeping the left side just as padRight does.
  if (s.size() >= n) return std::string(s.substr(0, n));
  return std::string(n - s.size(), ' ') + std::string(s);
}

namespace {
// ASCII letters and the range 0xE0-0xFE, except 0xF7, move down by 32, and four other bytes map to
// fixed partners; lowerByte undoes each of these mappings.
unsigned char upperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}
unsigned char lowerByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x8A:
      return 0x9A;
    case 0x8C:
      return 0x9C;
    case 0x8E:
      return 0x9E;
    case 0x9F:
      return 0xFF;
    default:
      return c;
  }
}
}  // namespace

// Each byte goes through unsigned char, so bytes above 0x7F are not taken as negative.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
  return out;
}
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(lowerByte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace px::rt
