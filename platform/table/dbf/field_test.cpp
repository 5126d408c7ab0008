#include "platform/table/dbf/field.h"

#include <gtest/gtest.h>

#include "platform/table/dbf/expr.h"

namespace px::table::dbf {
namespace {

// A field's bytes are decoded once: the table's value and the expressions' value of the
// same bytes must tell the same date, whatever the text holds.
TEST(FieldTest, DateTextsGiveOneDateToTheTableAndToTheExpressions) {
  struct Case {
    const char* text;
    int y, m, d;  // 0: the empty date
  } cases[] = {
      {"20240229", 2024, 2, 29}, {"00010101", 1, 1, 1}, {"99991231", 9999, 12, 31},
      {"20230229", 0, 0, 0},     {"        ", 0, 0, 0}, {"2024 101", 0, 0, 0},
      {"-0010101", 0, 0, 0},     {"2024-1-1", 0, 0, 0}, {"00000101", 0, 0, 0},
      {"2024+101", 0, 0, 0},     {"20241301", 0, 0, 0},
  };
  const Field day{"DAY", 'D', 1, 8, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string rec = std::string(" ") + c.text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(rec.data());
    const rt::Date want = c.y ? rt::Date::fromYmd(c.y, c.m, c.d) : rt::Date{};
    EXPECT_EQ(parseDate(c.text), want);
    EXPECT_EQ(fieldToValue(day, bytes).asDate(), want);
    const EValue v = fieldValue(day, bytes);
    EXPECT_EQ(v.kind, EValue::Date);
    EXPECT_EQ(v.n, want.julian);
  }
}

}  // namespace
}  // namespace px::table::dbf
