// Numbers and numeric codes as text, on the runtime's number-to-text conversion and its
// process-wide settings (rt::numberSettings()). Both functions change those settings on
// purpose and leave them at fixed values, which the host may rely on:
//   - nstr of a value other than 0 leaves the decimals setting at 2 (whatever it was);
//   - codice1 leaves the integer-digits setting at 10 (whatever it was).
// Neither restores an earlier value. The settings are process-wide and unguarded: call
// these from the host's thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace px::formatting {

// The decimals argument that asks for the automatic choice.
constexpr int kAutoDecimals = 9;

// The decimals nstr writes: the argument itself unless it is 9 (automatic), then by the
// value type: 5 gives 0; 0 gives 2 when lDecTipo0, else 0; 1 gives 2 when lDecTipo1, else
// 5; any other type 2. An argument above 9 gives that many decimals, up to 99 (the most
// the runtime's decimals setting holds; 100 to 255 give 99).
int nstrDecimals(int valueType, int decimals);

// A number as text: "." between groups of three integer digits, a leading "-" for a
// negative value, the runtime's decimal separator before the decimals.
//   - The value 0 (also -0, tested before any rounding) gives "" when showZero is false,
//     else "0" for 0 decimals and "0," followed by the decimals' zeros otherwise (the
//     comma is fixed here); this path leaves the settings alone.
//   - Otherwise the absolute value is written by the runtime's conversion with the chosen
//     decimals (rounded half away from zero), trimmed, and its integer part grouped: the
//     integer part ends at the first "," or, when there is none, at the first "." (so with
//     "." as the decimal separator 1234.56 gives "1.234.56"); with any other separator it
//     ends at that separator. An integer part wider than the integer-digits setting is
//     written whole and grouped. -0.001 with 2 decimals gives "-0,00".
//   - NaN gives "NaN", infinities "Inf" and "-Inf"; these, too, leave decimals at 2.
std::string nstr(double value, int valueType, int decimals, bool showZero);

// The text of the number written as text in code, plus 1, with the integer-digits setting
// at 15 during the call, right-aligned with blanks in width characters when width > 0.
//   - A code that holds no number counts as 0, so its next code is "1".
//   - A next code that needs more than 15 integer digits cannot be written exactly: the
//     result is then 15 "*" (right-aligned in the width like any other result).
//   - A result longer than the width is returned whole, never cut.
//   - A code with a decimal point gives a number with decimals, written with the decimals
//     setting in force ("12.5" gives "13.50" at 2 decimals).
std::string codice1(std::string_view code, int width);

}  // namespace px::formatting
