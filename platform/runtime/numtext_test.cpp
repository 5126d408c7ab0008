/*
 * Tests the number and text conversions against the shared NumberSettings. The fixture copies the
 * settings before each test and restores them after, so a test that changes the separator or width
 * cannot affect the next one.
 */
#include "platform/runtime/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace px::rt {
namespace {

class NumTextTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = numberSettings(); }
  void TearDown() override { numberSettings() = saved_; }
  NumberSettings saved_;
};

TEST_F(NumTextTest, StrRoundsHalfAwayFromZeroOnTheDecimalText) {
  // Starts from the defaults: 2 decimals, 10 integer digits and '.'.
  numberSettings() = NumberSettings{};
  // The cases cover halves that doubles hold just below (2.675, 1.005), a carry through every
  // digit (999.996), a negative that rounds to zero (-0.001) and 0 decimals.
  struct Case {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {1234567.891, 2, "1234567.89"},
      {999.996, 2, "1000.00"},
      {2.675, 2, "2.68"},
      {1.005, 2, "1.01"},
      {-0.001, 2, "0.00"},
      {-1.5, 0, "-2"},
      {0.5, 0, "1"},
      {123456, 0, "123456"},
      {12.5, 5, "12.50000"},
      {1e-7, 3, "0.000"},
      {-2.5, 1, "-2.5"},
  };
  // Blanks are trimmed so these cases check only digits, sign and rounding; width is checked in
  // the next test.
  for (const Case& c : cases)
    EXPECT_EQ(std::string(trimBlanks(strNumber(c.x, c.decimals))), c.text)
        << c.x << " with " << c.decimals;
}

TEST_F(NumTextTest, StrIsRightAlignedInTheWidthOfTheSettings) {
  numberSettings() = NumberSettings{};
  EXPECT_EQ(strNumber(12.5, 2), "        12.50");  // 10 + 1 + 2
  EXPECT_EQ(strNumber(7, 0), "         7");
  numberSettings().integerDigits = 15;
  // An integer uses the width integerDigits alone: 15 - 3 = 12 leading blanks.
  EXPECT_EQ(str(Value::integer(124)), "            124");
  numberSettings().integerDigits = 3;
  // "123456.5" is 8 characters against a width of 3 + 1 + 1 = 5, so there is no padding and no
  // cutting.
  EXPECT_EQ(strNumber(123456.5, 1), "123456.5");  // too wide: written whole
}

TEST_F(NumTextTest, StrUsesTheDecimalSeparatorAndWritesNonFiniteValues) {
  // Only the separator changes; trimming keeps the expectations independent of the width.
  numberSettings().decimalSeparator = ',';
  EXPECT_EQ(std::string(trimBlanks(strNumber(1234.5, 2))), "1234,50");
  EXPECT_EQ(std::string(trimBlanks(strNumber(std::nan(""), 2))), "NaN");
  EXPECT_EQ(std::string(trimBlanks(strNumber(INFINITY, 2))), "Inf");
  EXPECT_EQ(std::string(trimBlanks(strNumber(-INFINITY, 0))), "-Inf");
  // 1e300 with 0 decimals is written in full as 301 digits, which roundedFixed's buffer must hold.
  EXPECT_EQ(std::string(trimBlanks(strNumber(1e300, 0))).size(), 301u);
}

// Covers leading zeros, a sign, trailing text, a comma that ends the number ("1,5" reads 1) and a
// 20-digit integer that overflows into a float.
TEST_F(NumTextTest, ValReadsTheNumberAtTheStartOfTheText) {
  struct Case {
    const char* text;
    Type type;
    double value;
  } cases[] = {
      {"000123", Type::Integer, 123},    {"", Type::Integer, 0},
      {"abc", Type::Integer, 0},         {"  -42x", Type::Integer, -42},
      {"+7", Type::Integer, 7},          {"12.50", Type::Float, 12.5},
      {".5", Type::Float, 0.5},          {"3.", Type::Float, 3},
      {"140722", Type::Integer, 140722}, {"-", Type::Integer, 0},
      {"1,5", Type::Integer, 1},         {"99999999999999999999", Type::Float, 1e20},
  };
  for (const Case& c : cases) {
    Value v = val(c.text);
    EXPECT_EQ(v.type(), c.type) << c.text;
    EXPECT_DOUBLE_EQ(v.asNumber(), c.value) << c.text;
  }
}

TEST_F(NumTextTest, TextHelpers) {
  EXPECT_EQ(padRight("AB", 4), "AB  ");
  EXPECT_EQ(padRight("ABCDEFGHIJ", 8), "ABCDEFGH");
  EXPECT_EQ(padLeft("25", 10), "        25");
  EXPECT_TRUE(isBlank("   "));
  EXPECT_TRUE(isBlank(""));
  EXPECT_FALSE(isBlank(" a "));
  // Bytes in the upper range move down by 32, except the one excluded byte, which is left
  // unchanged.
  EXPECT_EQ(upper("mario rossi \xE0\xE8\xF9\xF7"), "MARIO ROSSI \xC0\xC8\xD9\xF7");
  EXPECT_EQ(lower("ABC\xC0"), "abc\xE0");
  EXPECT_EQ(toText(Value::logic(true)), ".T.");
  EXPECT_EQ(toText(Value()), "NIL");
}

}  // namespace
}  // namespace px::rt
