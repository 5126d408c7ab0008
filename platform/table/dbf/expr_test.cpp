#include "platform/table/dbf/expr.h"

#include <gtest/gtest.h>

namespace px::table::dbf {
namespace {

// A record of three fields: NAME C(6) "Audio ", QTY N(5,1) " 12.5", DAY D 20240131.
struct Fixture {
  std::vector<Field> fields{
      {"NAME", 'C', 1, 6, 0, 0}, {"QTY", 'N', 7, 5, 1, 0}, {"DAY", 'D', 12, 8, 0, 0}};
  std::string rec = " Audio  12.520240131";
  EValue eval(const std::string& e) {
    return compileExpr(e, fields)->eval(reinterpret_cast<const uint8_t*>(rec.data()), 7);
  }
};

TEST(ExprTest, TextFunctionsAndConcatenation) {
  Fixture f;
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"name", "Audio "},
      {"UPPER(name)+'x'", "AUDIO x"},
      {"TRIM(UPPER(name))", "AUDIO"},
      {"LEFT(name,3)+SUBSTR(name,2,2)", "Audud"},
      {"STR(qty,6,2)", " 12.50"},
      {"STR(qty)", "        12"},
      {"DTOS(day)", "20240131"},
      {"PADR(TRIM(name),8,'.')", "Audio..."},
      {"ALLTRIM('  a ')", "a"},
  };
  for (auto& c : cases) {
    EValue v = f.eval(c.expr);
    EXPECT_EQ(v.kind, EValue::Str) << c.expr;
    EXPECT_EQ(v.s, c.want) << c.expr;
  }
}

TEST(ExprTest, ForClausesAndDeleted) {
  Fixture f;
  EXPECT_TRUE(f.eval("TRIM(UPPER(name))==\"AUDIO\"").b);
  EXPECT_FALSE(f.eval("TRIM(UPPER(name))==\"AUD\"").b);
  EXPECT_TRUE(f.eval("TRIM(UPPER(name))=\"AUD\"").b);
  EXPECT_TRUE(f.eval(".NOT.DELETED()").b);
  f.rec[0] = '*';
  EXPECT_FALSE(f.eval(".NOT.DELETED()").b);
  EXPECT_TRUE(f.eval("qty > 12 .AND. !(qty > 13)").b);
}

TEST(ExprTest, UnknownNamesAndBadTextFailToCompile) {
  Fixture f;
  for (const char* e : {"contact_type_id", "FOO(name)", "UPPER(name", "'open", "", "LEFT(name)"})
    EXPECT_THROW(compileExpr(e, f.fields), ExprError) << e;
}

TEST(ExprTest, KeysSortAsTheirValues) {
  EXPECT_EQ(encodeDouble(21), std::string("\xC0\x35\0\0\0\0\0\0", 8));
  EXPECT_LT(encodeDouble(-5), encodeDouble(-1));
  EXPECT_LT(encodeDouble(-1), encodeDouble(0));
  EXPECT_LT(encodeDouble(0), encodeDouble(0.5));
  EValue d;
  d.kind = EValue::Date;
  d.n = 2449749;  // 1995-01-31
  EXPECT_EQ(encodeKey(d, 8), std::string("\xC1\x42\xB0\xAA\x80\0\0\0", 8));
  EValue s;
  s.s = "TOO LONG";
  EXPECT_THROW(encodeKey(s, 4), ExprError);
  EXPECT_EQ(encodeKey(s, 10), "TOO LONG  ");
}

}  // namespace
}  // namespace px::table::dbf
