/*
 * Checks the value layer: each factory yields its tag, and reads of a mismatched type give the
 * blank, with floats truncated and saturated. Dates survive a round trip and reject impossible
 * days, and array access outside 1..size raises the bound error.
 */
#include "platform/runtime/value.h"

#include <gtest/gtest.h>

#include "platform/runtime/error.h"

namespace px::rt {
namespace {

TEST(ValueTest, EachConstructorCarriesItsTag) {
  EXPECT_EQ(Value().type(), Type::Nil);
  EXPECT_EQ(Value::integer(3).type(), Type::Integer);
  // 2024 is a leap year, so 29 February is valid.
  EXPECT_EQ(Value::date(Date::fromYmd(2024, 2, 29)).type(), Type::Date);
  EXPECT_EQ(Value::number(1.5).type(), Type::Float);
  EXPECT_EQ(Value::array(std::vector<Value>{}).type(), Type::Array);
  // The tag comes from the variant index alone, so a null object or code block still carries its
  // tag.
  EXPECT_EQ(Value::object(nullptr).type(), Type::Object);
  EXPECT_EQ(Value::string("x").type(), Type::String);
  EXPECT_EQ(Value::logic(true).type(), Type::Logic);
  EXPECT_EQ(Value::codeBlock(nullptr).type(), Type::CodeBlock);
  EXPECT_EQ(Value::symbol("S").type(), Type::Symbol);
  EXPECT_EQ(Value::pointer(nullptr).type(), Type::Pointer);
}

TEST(ValueTest, ReadsOfAnotherTypeGiveTheBlank) {
  // A numeric-looking string is not parsed: its integer read is the blank 0.
  Value s = Value::string("22");
  EXPECT_EQ(s.asInteger(), 0);
  EXPECT_FALSE(s.asLogic());
  EXPECT_EQ(Value::integer(5).asString(), "");
  EXPECT_EQ(Value::number(-21.9).asInteger(), -21);
  EXPECT_EQ(Value::number(1e300).asInteger(), INT64_MAX);
  EXPECT_EQ(Value::integer(7).asNumber(), 7.0);
}

TEST(DateTest, CivilDatesRoundTripAndImpossibleDatesAreEmpty) {
  struct Case {
    int y, m, d;
    bool valid;
  } cases[] = {{2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false},
               {2000, 2, 29, true},  {1, 1, 1, true},      {9999, 12, 31, true},
               {2026, 13, 1, false}, {2026, 4, 31, false}, {0, 1, 1, false}};
  for (const Case& c : cases) {
    Date d = Date::fromYmd(c.y, c.m, c.d);
    EXPECT_EQ(!d.empty(), c.valid) << c.y << "-" << c.m << "-" << c.d;
    if (c.valid) {
      EXPECT_EQ(d.ymd(), c.y * 10000 + c.m * 100 + c.d);
    }
  }
  EXPECT_EQ(Date::fromYmd(1970, 1, 1).julian, 2440588);
  EXPECT_EQ(Date{}.ymd(), 0);
}

TEST(ArrayTest, IndexedFromOneAndOutOfBoundsRaisesTheBoundError) {
  Array a({Value::integer(1), Value::integer(2)});
  EXPECT_EQ(a.at(1).asInteger(), 1);
  EXPECT_EQ(a.at(2).asInteger(), 2);
  // 0 lies below the 1-based range, and 3 is one past size 2.
  for (size_t bad : {size_t{0}, size_t{3}, size_t{1000}}) {
    try {
      a.at(bad);
      FAIL() << "no error for index " << bad;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.info().genCode, kErrBound);
    }
  }
  EXPECT_THROW(a.set(3, Value()), RuntimeError);
}

}  // namespace
}  // namespace px::rt
