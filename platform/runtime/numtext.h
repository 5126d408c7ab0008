// Number to text and text to number, under the process-wide settings of the runtime:
// decimals (2 at start), integer digits (10 at start) and the decimal separator ('.' at
// start; the regional one after the library's start-up). Locale is never ambient: these
// settings are the only ones consulted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace px::rt {

struct NumberSettings {
  int decimals = 2;
  int integerDigits = 10;
  char decimalSeparator = '.';
};
NumberSettings& numberSettings();

// Str of a number with decimals: right-aligned in integerDigits + 1 + decimals characters
// (integerDigits alone when decimals is 0), rounded to the decimals, the decimal separator
// between integer and fraction. An integer part longer than the width is written whole
// (never cut nor replaced by stars). NaN gives "NaN", infinities "Inf" and "-Inf", each
// right-aligned in the same width.
std::string strNumber(double x, int decimals);
// Str of a dynamic value: integers without decimals (width integerDigits), floats with
// the decimals setting, other types the empty text.
std::string str(const Value& v);

// Val: the number at the start of a text (leading blanks skipped, an optional sign,
// digits, and a '.' with more digits); 0 for a text without a number. An integer when the
// text has no '.' and fits in 64 bits, else a float.
Value val(std::string_view text);

// The general conversion of a value to text: strings as they are, numbers through str,
// dates through the date format, logic values ".T." and ".F.", objects their text form,
// NIL the text "NIL", others the empty text.
std::string toText(const Value& v);

// Trims blanks (spaces) on both sides, on the right, on the left.
std::string_view trimBlanks(std::string_view s);
std::string_view trimRight(std::string_view s);
std::string_view trimLeft(std::string_view s);
// A blank text is empty or made only of blanks.
bool isBlank(std::string_view s);
// Pads with blanks or cuts on the right to exactly n characters.
std::string padRight(std::string_view s, size_t n);
std::string padLeft(std::string_view s, size_t n);
// ASCII capitals; other bytes (Windows-1252 letters included) as the platform's upper-
// casing of the ANSI code page does: a-z and the accented letters 0xE0-0xFE but 0xF7.
std::string upper(std::string_view s);
std::string lower(std::string_view s);

}  // namespace px::rt
