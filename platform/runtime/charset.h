// Windows-1252, the character set of every text of the system, against Unicode and UTF-8.
// The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// control characters of the same number, as Windows converts them, so that every byte
// converts and comes back unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace px::rt {

// The Unicode character of a Windows-1252 byte.
char32_t cp1252ToUnicode(unsigned char byte);
// The Windows-1252 byte of a Unicode character; false when Windows-1252 has none.
bool unicodeToCp1252(char32_t c, unsigned char& byte);

// Windows-1252 text as UTF-8.
std::string cp1252ToUtf8(std::string_view text);

// UTF-8 text as Windows-1252. False when the text is not valid UTF-8 or holds a character
// that Windows-1252 has no place for; `at` is then the offset of the offending bytes in the
// text and `what` describes them ("U+0141 'Ł'", "the byte 0xE8, not UTF-8").
struct Utf8Refusal {
  size_t at = 0;
  std::string what;
};
bool utf8ToCp1252(std::string_view text, std::string& out, Utf8Refusal* refusal = nullptr);

// Whether text is valid UTF-8 (plain ASCII is); a leading byte-order mark counts as UTF-8.
bool isUtf8(std::string_view text);
// Whether text holds a byte above 0x7F.
bool hasNonAscii(std::string_view text);

}  // namespace px::rt
