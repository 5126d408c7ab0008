/*
 * Checks the Windows-1252 and UTF-8 conversions. It covers a round trip of all 256 byte values,
 * sample texts converted both ways, refusals with their offset and description, and telling the
 * two encodings apart with isUtf8 and hasNonAscii. Each table pairs an input with its expected
 * result, and failure messages print the input or the description.
 */
#include "platform/runtime/charset.h"

#include <gtest/gtest.h>

namespace px::rt {
namespace {

// Byte 0 is included: std::string holds it, so the round trip also covers NUL and the five
// undefined bytes.
TEST(CharsetTest, EveryByteGoesToUtf8AndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  std::string back;
  ASSERT_TRUE(utf8ToCp1252(cp1252ToUtf8(all), back));
  EXPECT_EQ(back, all);
}

TEST(CharsetTest, TheLettersOperatorsWrite) {
  struct {
    const char* cp1252;
    const char* utf8;
  } cases[] = {
      {"Caff\xE8", "Caff\xC3\xA8"},                    // "Caffè"
      {"NICOL\xD2", "NICOL\xC3\x92"},                  // "NICOLÒ"
      {"gi\xE0 \x80 5", "gi\xC3\xA0 \xE2\x82\xAC 5"},  // "già € 5"
      {"\x93virgolette\x94", "\xE2\x80\x9Cvirgolette\xE2\x80\x9D"},
      {"\x8A\x9A\x8E\x9E\x9F", "\xC5\xA0\xC5\xA1\xC5\xBD\xC5\xBE\xC5\xB8"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(cp1252ToUtf8(c.cp1252), c.utf8);
    std::string back;
    EXPECT_TRUE(utf8ToCp1252(c.utf8, back)) << c.utf8;
    EXPECT_EQ(back, c.cp1252);
  }
}

// `what` is matched as a substring, so each row gives only the part of the description that
// identifies it. The cut-short row expects the offset of its lead byte, 2.
TEST(CharsetTest, RefusesWhatWindows1252CannotHoldAndSaysWhere) {
  struct {
    const char* utf8;
    size_t at;
    const char* what;
  } cases[] = {
      {"ab\xC5\x81od\xC5\xBA", 2, "U+0141"},             // "Łódź": Ł has no place
      {"Caff\xE8", 4, "the byte 0xE8, not UTF-8"},       // Windows-1252 passed as UTF-8
      {"x\xC0\xAF", 1, "the byte 0xC0, not UTF-8"},      // an overlong form
      {"x\xED\xA0\x80", 1, "the byte 0xED, not UTF-8"},  // a surrogate
      {"ok\xE2\x82", 2, "not UTF-8"},                    // cut short
      {"\xF0\x9F\x98\x80", 0, "U+1F600"},
  };
  for (auto& c : cases) {
    std::string out;
    Utf8Refusal r;
    EXPECT_FALSE(utf8ToCp1252(c.utf8, out, &r)) << c.utf8;
    EXPECT_EQ(r.at, c.at) << c.utf8;
    EXPECT_NE(r.what.find(c.what), std::string::npos) << r.what;
  }
}

TEST(CharsetTest, TellsUtf8FromWindows1252) {
  EXPECT_TRUE(isUtf8("plain"));
  EXPECT_TRUE(isUtf8("Caff\xC3\xA8"));
  EXPECT_TRUE(isUtf8("\xEF\xBB\xBFNOME"));
  EXPECT_FALSE(isUtf8("Caff\xE8"));
  EXPECT_FALSE(isUtf8("\xC3"));
  EXPECT_FALSE(hasNonAscii("plain"));
  EXPECT_TRUE(hasNonAscii("Caff\xE8"));
  std::string out;
  ASSERT_TRUE(utf8ToCp1252("\xEF\xBB\xBFNOME", out));
  EXPECT_EQ(out, "NOME");  // the byte-order mark is not text
}

}  // namespace
}  // namespace px::rt
