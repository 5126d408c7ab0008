#include "library/formatting/formatting.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "library/frame/settings.h"
#include "pelmarx.h"
#include "platform/runtime/numtext.h"
#include "tests/support/capture.h"

namespace px::formatting {
namespace {

class FormattingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::numberSettings() = rt::NumberSettings{};
    frame::settings() = frame::StdSettings{};
  }
  void TearDown() override {
    rt::numberSettings() = rt::NumberSettings{};
    frame::settings() = frame::StdSettings{};
  }
};

struct NStrCase {
  double value;
  int type;
  int decimals;
  bool showZero;
  bool decTipo1;
  bool decTipo0;
  const char* withComma;  // decimal separator ","
  const char* withDot;    // decimal separator "."
};

const NStrCase kNStrCases[] = {
    // grouping of the integer part, sign in front
    {1234567.891, 0, 2, false, false, false, "1.234.567,89", "1.234.567.89"},
    {-1234567.891, 0, 2, false, false, false, "-1.234.567,89", "-1.234.567.89"},
    {123456, 0, 0, false, false, false, "123.456", "123.456"},
    {1234, 0, 0, false, false, false, "1.234", "1.234"},
    {999, 0, 0, false, false, false, "999", "999"},
    {1234.56, 0, 2, false, false, false, "1.234,56", "1.234.56"},
    {100, 0, 2, false, false, false, "100,00", "100.00"},
    // grouping follows the rounded text
    {999.996, 0, 2, false, false, false, "1.000,00", "1.000.00"},
    {999999.5, 0, 0, false, false, false, "1.000.000", "1.000.000"},
    {0.5, 0, 0, true, false, false, "1", "1"},
    // the zero test looks at the value before rounding
    {-0.001, 0, 2, false, false, false, "-0,00", "-0.00"},
    // the value 0: empty or written out with a fixed comma
    {0, 0, 0, false, false, false, "", ""},
    {0, 0, 2, false, false, false, "", ""},
    {0, 1, 9, false, false, false, "", ""},
    {-0.0, 0, 2, true, false, false, "0,00", "0,00"},
    {0, 0, 0, true, false, false, "0", "0"},
    {0, 0, 2, true, false, false, "0,00", "0,00"},
    {0, 1, 9, true, false, false, "0,00000", "0,00000"},
    {0, 5, 9, true, false, false, "0", "0"},
    {0, 3, 9, true, false, false, "0,00", "0,00"},
    // automatic decimals by value type and the two settings
    {12.5, 1, 9, false, true, false, "12,50", "12.50"},
    {12.5, 1, 9, false, false, false, "12,50000", "12.50000"},
    {1234.5, 0, 9, false, false, true, "1.234,50", "1.234.50"},
    {1234.5, 0, 9, false, false, false, "1.235", "1.235"},
    {1234.5, 5, 9, false, true, true, "1.235", "1.235"},
    {1234.5, 7, 9, false, false, false, "1.234,50", "1.234.50"},
    // the value type plays no part when the decimals are given
    {12.5, 5, 3, false, false, false, "12,500", "12.500"},
    {12.5, 1, 0, false, false, false, "13", "13"},
};

TEST_F(FormattingTest, NStrWithEitherDecimalSeparator) {
  for (char separator : {',', '.'}) {
    for (const NStrCase& c : kNStrCases) {
      rt::numberSettings().decimalSeparator = separator;
      frame::settings().lDecTipo1 = c.decTipo1;
      frame::settings().lDecTipo0 = c.decTipo0;
      EXPECT_EQ(nstr(c.value, c.type, c.decimals, c.showZero),
                separator == ',' ? c.withComma : c.withDot)
          << "value " << c.value << " type " << c.type << " decimals " << c.decimals
          << " separator " << separator;
    }
  }
}

TEST_F(FormattingTest, NStrOfValuesItCannotWriteAsAnAmount) {
  rt::numberSettings().decimalSeparator = ',';
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    std::string text;
  } cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
      {inf, 2, "Inf"},
      {-inf, 0, "-Inf"},
      // wider than the integer-digits setting (10): written whole, still grouped
      {1e15, 2, "1.000.000.000.000.000,00"},
      {-12345678901.0, 0, "-12.345.678.901"},
      // decimals above 9 are decimals like any other, up to the 99 the runtime holds
      {1.5, 10, "1,5000000000"},
      {-1234.5, 12, "-1.234,500000000000"},
      {0.125, 99, "0,125" + std::string(96, '0')},
      {1.5, 255, "1,5" + std::string(98, '0')},
      {0, 10, "0,0000000000"},
      {0, 255, "0," + std::string(99, '0')},
      {-std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
      // the smallest values: all their digits lie beyond the decimals
      {DBL_TRUE_MIN, 2, "0,00"},
      {-DBL_TRUE_MIN, 99, "-0," + std::string(99, '0')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nstr(c.value, 0, c.decimals, true), c.text) << c.value << " " << c.decimals;
  // whatever the integer-digits setting the host left, the integer part is written whole
  rt::numberSettings().integerDigits = 3;
  EXPECT_EQ(nstr(1234567.5, 0, 1, true), "1.234.567,5");
  EXPECT_EQ(nstr(-98765, 0, 0, true), "-98.765");
  rt::numberSettings().integerDigits = 10;

  std::string largest = nstr(DBL_MAX, 0, 2, true);
  EXPECT_EQ(largest.substr(0, 8), "179.769.");
  EXPECT_EQ(largest.substr(largest.size() - 3), ",00");
  EXPECT_EQ(largest.size(), 309u + 102u + 3u);  // 309 digits, 102 group points, ",00"

  // a separator other than "," and ".": the integer part ends at that separator
  rt::numberSettings().decimalSeparator = '\'';
  EXPECT_EQ(nstr(1234.5, 0, 2, true), "1.234'50");
}

TEST_F(FormattingTest, NStrLeavesTheDecimalsSettingAtTwo) {
  rt::numberSettings().decimals = 4;
  nstr(0, 0, 5, true);  // the zero path leaves the setting alone
  EXPECT_EQ(rt::numberSettings().decimals, 4);
  nstr(12.5, 0, 5, true);
  EXPECT_EQ(rt::numberSettings().decimals, 2);
  rt::numberSettings().decimals = 4;
  nstr(std::numeric_limits<double>::quiet_NaN(), 0, 5, true);
  EXPECT_EQ(rt::numberSettings().decimals, 2);
  EXPECT_EQ(rt::numberSettings().integerDigits, 10);  // not NStr's to change
}

TEST_F(FormattingTest, Codice1GivesTheNextCode) {
  struct Case {
    std::string code;
    int width;
    std::string next;
  } cases[] = {
      {"000123", 6, "   124"},
      {"000123", 0, "124"},
      {"", 5, "    1"},
      {"   41", -3, "42"},  // a width of 0 or less pads nothing
      {"-5", 0, "-4"},
      {"123456789012", 0, "123456789013"},  // more than 10 digits: 15 during the call
      {"999999999999998", 0, "999999999999999"},
      {"0000000000000000000041", 0, "42"},  // leading zeros are no digits of the code
      {"12.5", 0, "13.50"},                 // a decimal point: the decimals setting applies
      // no number: the code 1
      {"ABC", 3, "  1"},
      {"  ", 0, "1"},
      // longer than the width: whole, never cut (a cut code would repeat an earlier one)
      {"99", 1, "100"},
      {"123456", 3, "123457"},
      // the next code needs more than 15 digits: stars
      {"999999999999999", 0, "***************"},
      {"999999999999999.5", 0, "***************"},
      {"12345678901234567890", 0, "***************"},
      {"9223372036854775807", 0, "***************"},
      {"-9999999999999999", 0, "***************"},
      {"-1000000000000000", 0, "-999999999999999"},  // 16 digits, the next has 15
      {"1" + std::string(5000, '0'), 0, "***************"},
      {std::string(5000, '0') + "7", 2, " 8"},
      // what the text-to-number conversion reads: a number at the start, or none
      {"12abc", 0, "13"},
      {"+5", 0, "6"},
      {"-0", 0, "1"},
      {".5", 0, "1.50"},
      {"1e3", 0, "2"},
      {"-", 0, "1"},
      {"\xE0", 0, "1"},
      {"999999999999999", 17, "  ***************"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(codice1(c.code, c.width), c.next) << "'" << c.code << "' width " << c.width;
}

TEST_F(FormattingTest, Codice1LeavesTheIntegerDigitsSettingAtTen) {
  rt::numberSettings().integerDigits = 7;
  codice1("5", 0);
  EXPECT_EQ(rt::numberSettings().integerDigits, 10);
  rt::numberSettings().integerDigits = 20;
  codice1("no number", 4);
  EXPECT_EQ(rt::numberSettings().integerDigits, 10);
}

TEST_F(FormattingTest, TheExportsAnswerNewTexts) {
  testing::ErrorCapture errors;  // keeps the start-up off the regional formats
  rt::numberSettings().decimalSeparator = ',';
  struct Case {
    PxValue* value;
    const char* text;
  } cases[] = {
      {NStr(-1234.5, 0, 2, 0), "-1.234,50"},
      {NStr(0, 0, 2, 0), ""},
      {NStr(0, 0, 2, 7), "0,00"},  // any non-zero show-zero is true
      {Codice1("000123", 6), "   124"},
      {Codice1(nullptr, 3), "  1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(px_value_type(c.value), PX_STRING);
    EXPECT_STREQ(px_value_get_string(c.value, nullptr), c.text);
    px_value_free(c.value);
  }
  EXPECT_TRUE(errors.errors.empty());
}

}  // namespace
}  // namespace px::formatting
