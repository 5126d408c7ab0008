/*
 * Tests the Linux console conversions between Windows-1252 and a named character set through
 * iconv, and the reading of that set from the environment's locale. Each case gives the expected
 * bytes for one target set and how many characters became '?'.
 */
#include "platform/runtime/posix/console_posix.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace px::rt {
namespace {

TEST(ConsolePosixTest, OutputInTheTerminalsCharacterSet) {
  struct {
    const char* charset;
    const char* shown;
    size_t lost;
  } cases[] = {
      {"UTF-8", "Caff\xC3\xA8 \xE2\x82\xAC", 0}, {"utf8", "Caff\xC3\xA8 \xE2\x82\xAC", 0},
      {"ISO-8859-15", "Caff\xE8 \xA4", 0},  // the euro sign has its place in Latin-9
      {"ISO-8859-1", "Caff\xE8 ?", 1},      // but not in Latin-1
      {"ANSI_X3.4-1968", "Caff? ?", 2},     // the C locale's ASCII
      {"NO-SUCH-CHARSET", "Caff? ?", 2},    // unknown to iconv: ASCII and '?'
  };
  for (auto& c : cases) {
    // Starts at 99 so each case also shows that the count is reset.
    size_t lost = 99;
    EXPECT_EQ(cp1252ToCharset("Caff\xE8 \x80", c.charset, lost), c.shown) << c.charset;
    EXPECT_EQ(lost, c.lost) << c.charset;
  }
}

TEST(ConsolePosixTest, ArgumentsFromTheTerminalsCharacterSet) {
  std::string out, why;
  ASSERT_TRUE(charsetToCp1252("NICOL\xC3\x92", "UTF-8", out, &why));
  EXPECT_EQ(out, "NICOL\xD2");
  ASSERT_TRUE(charsetToCp1252("NICOL\xD2", "ISO-8859-1", out, &why));
  EXPECT_EQ(out, "NICOL\xD2");
  // A character outside Windows-1252 and bytes that are not UTF-8 are both refused, each with a
  // different reason.
  EXPECT_FALSE(charsetToCp1252("\xC5\x81UKASZ", "UTF-8", out, &why));
  EXPECT_NE(why.find("U+0141"), std::string::npos) << why;
  EXPECT_FALSE(charsetToCp1252("NICOL\xD2", "UTF-8", out, &why));  // Latin-1 typed in UTF-8
  EXPECT_NE(why.find("not UTF-8"), std::string::npos) << why;
}

TEST(ConsolePosixTest, TheCharacterSetComesFromTheEnvironment) {
  // LC_ALL outranks LC_CTYPE and LANG, so setting it alone decides the answer; the old value is
  // copied because setenv may invalidate getenv's pointer.
  const char* saved = std::getenv("LC_ALL");
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(terminalCharset(), "UTF-8");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(terminalCharset(), "ANSI_X3.4-1968");
  // Restores or removes LC_ALL so later tests see the environment they started with.
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace px::rt
