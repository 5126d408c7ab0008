// Windows-1252 against Unicode: the 32 characters of 0x80..0x9F that differ from Latin-1 in
// a table, the rest equal to their byte.
#include "platform/runtime/charset.h"

#include <cstdio>

namespace px::rt {
namespace {

// 0x80..0x9F; the undefined bytes stand for the control character of their number.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// Picks one to four bytes by the range of c. For example, U+00E8 gives 0xC0 | (0xE8 >> 6) = 0xC3,
// then 0x80 | (0xE8 & 0x3F) = 0xA8.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 character at text[i]; answers its length, 0 when the bytes there are not
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
size_t decodeUtf8(std::string_view text, size_t i, char32_t& c) {
  // Reads the byte k places after i as unsigned, so the range tests compare 0x80..0xFF as values.
  // b(0) is read before the length check, so callers must keep i below text.size().
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = b(0);
  size_t n = 0;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is refused before any continuation byte is read.
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(k) & 0x3F);
  }
  // Overlong forms and surrogates show only once decoded. For example, E0 80 80 decodes to 0,
  // which is below 0x800 and so refused.
  if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000)) ||
      c > 0x10FFFF)
    return 0;
  return n;
}

}  // namespace

// Only 0x80..0x9F go through the table; every other byte is its own code point.
char32_t cp1252ToUnicode(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

// Checks the direct ranges first, then searches the 32 table entries in order. A code point in
// 0x80..0x9F converts only where the table holds it.
bool unicodeToCp1252(char32_t c, unsigned char& byte) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    byte = static_cast<unsigned char>(c);
    return true;
  }
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) {
      byte = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  return false;
}

// The reserve is the all-ASCII size; bytes of 0x80 and above take two or three output bytes and
// grow the string.
std::string cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text)
    appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

bool utf8ToCp1252(std::string_view text, std::string& out, Utf8Refusal* refusal) {
  out.clear();
  out.reserve(text.size());
  size_t i = 0;
  // Only a mark at the very start is skipped. A later U+FEFF decodes fine but has no Windows-1252
  // byte, so it is refused.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // the byte-order mark
  while (i < text.size()) {
    char32_t c = 0;
    const size_t n = decodeUtf8(text, i, c);
    unsigned char byte = 0;
    // `at` counts from the start of the given text, mark included. On refusal, out keeps the bytes
    // converted so far.
    if (n == 0 || !unicodeToCp1252(c, byte)) {
      if (refusal) {
        char b[64];
        if (n == 0)
          std::snprintf(b, sizeof b, "the byte 0x%02X, not UTF-8",
                        static_cast<unsigned char>(text[i]));
        else
          std::snprintf(b, sizeof b, "U+%04X '%.*s'", static_cast<unsigned>(c), static_cast<int>(n),
                        text.data() + i);
        refusal->at = i;
        refusal->what = b;
      }
      return false;
    }
    out += static_cast<char>(byte);
    i += n;
  }
  return true;
}

// Uses the same decoder without skipping the mark; the mark is itself a valid three-byte sequence,
// so it passes. Empty text is UTF-8.
bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t n = decodeUtf8(text, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Empty text gives false.
bool hasNonAscii(std::string_view text) {
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) return true;
  return false;
}

}  // namespace px::rt
