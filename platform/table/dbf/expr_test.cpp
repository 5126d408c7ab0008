/*
 * Tests the expression compiler and evaluator against a fixed three-field record, along with key
 * encoding and table creation. The Fixture compiles each text against its fields and evaluates it
 * on rec as record 7. The cases cover text functions, STR's rounding and stars, DTOS's calendar
 * range, alias qualification with exact error messages, FOR clauses and key sort order. The last
 * test repeats number handling under a decimal-comma locale and expects the same results.
 */
#include "platform/table/dbf/expr.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "platform/table/dbf/dbf_table.h"
#include "tests/support/tempdir.h"

namespace px::table::dbf {
namespace {

// A record of three fields: NAME C(6) "Audio ", QTY N(5,1) " 12.5", DAY D 20240131.
struct Fixture {
  std::vector<Field> fields{
      {"NAME", 'C', 1, 6, 0, 0}, {"QTY", 'N', 7, 5, 1, 0}, {"DAY", 'D', 12, 8, 0, 0}};
  // Byte 0 is the deletion flag DELETED() reads; the bytes of NAME, QTY and DAY follow in order.
  std::string rec = " Audio  12.520240131";
  // Compiles afresh on each call and passes 7 as the record number.
  EValue eval(const std::string& e, std::string_view alias = {}) {
    return compileExpr(e, fields, alias)->eval(reinterpret_cast<const uint8_t*>(rec.data()), 7);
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
  // Each result must be text; STR(qty) is 12.5 at the default ten characters and no decimals,
  // which rounds to 12.
  for (auto& c : cases) {
    EValue v = f.eval(c.expr);
    EXPECT_EQ(v.kind, EValue::Str) << c.expr;
    EXPECT_EQ(v.s, c.want) << c.expr;
  }
}

TEST(ExprTest, StrRoundsAndOverflowsToStars) {
  Fixture f;
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"STR(qty,4,1)", "12.5"},
      {"STR(qty,3,1)", "***"},  // decimals cut to 1, then 12.5 does not fit
      {"STR(VAL('-12.34'),6,1)", " -12.3"},
      {"STR(VAL('-12.34'),4,1)", "****"},
      {"STR(VAL('0.126'),4,2)", "0.13"},
      {"STR(123456,5)", "*****"},
      {"STR(VAL('1e20'),22)", " 100000000000000000000"},
      {"STR(VAL('1e300'),255,253)", nullptr},            // 301 digits: stars
      {"STR(VAL('1e308')+VAL('1e308'))", "**********"},  // infinite
  };
  // A null want stands for 255 stars, the widest STR result.
  for (auto& c : cases) {
    EValue v = f.eval(c.expr);
    EXPECT_EQ(v.s, c.want ? std::string(c.want) : std::string(255, '*')) << c.expr;
  }
}

TEST(ExprTest, DtosOfADateOutOfTheCalendarFails) {
  Fixture f;
  // Subtracting days keeps the Date kind, and a year below 1000 shows the zero padding. Adding
  // 1e12 days passes year 9999 and subtracting 3e6 goes below year 1, so both throw.
  EXPECT_EQ(f.eval("DTOS(day-VAL('738000'))").s, "00030705");
  for (const char* e : {"DTOS(day+VAL('1e12'))", "DTOS(day-VAL('3e6'))"})
    EXPECT_THROW(f.eval(e), ExprError) << e;
}

TEST(ExprTest, FieldsQualifiedByFieldOrTheTablesAlias) {
  Fixture f;
  struct Case {
    const char* expr;
    const char* alias;
    const char* want;
  } cases[] = {
      {"FIELD->name", "", "Audio "},
      {"_FIELD->NAME", "", "Audio "},
      {"field -> name", "ORDINI", "Audio "},
      {"ordini->name", "ORDINI", "Audio "},
      {"ORDINI -> Name", "ordini", "Audio "},
      {"UPPER(FIELD->name)+STR(Ordini->qty,5,1)+DTOS(_field->day)", "Ordini",
       "AUDIO  12.520240131"},
  };
  // Every form must reach the field's bytes; the alias argument matches in any case, and blanks
  // around -> are skipped by the lexer.
  for (auto& c : cases)
    EXPECT_EQ(f.eval(c.expr, c.alias).s, c.want) << c.expr;
}

TEST(ExprTest, OtherAliasesAndMemoryVariablesAreRefused) {
  Fixture f;
  struct Case {
    const char* expr;
    const char* alias;
    const char* message;
  } cases[] = {
      {"CLIENTI->name", "ORDINI", "alias CLIENTI is not this table's"},
      {"ordini->name", "", "alias ORDINI is not this table's"},
      {"M->name", "ORDINI", "M->NAME is a memory variable, not a field"},
      {"MEMVAR->name", "", "MEMVAR->NAME is a memory variable, not a field"},
      {"FIELD->nosuch", "", "unknown field NOSUCH"},
      {"FIELD->", "", "a field name was expected after FIELD->"},
      {"FIELD->'x'", "", "a field name was expected after FIELD->"},
      {"FIELD->UPPER(name)", "", "FIELD->UPPER is not a field"},
      {"->name", "", "-> without an alias"},
      {"FIELD- >name", "", "unknown field FIELD"},
  };
  // Compilation must fail with exactly the expected message. In "FIELD- >name" the split arrow
  // leaves FIELD as a plain field name.
  for (auto& c : cases) {
    try {
      compileExpr(c.expr, f.fields, c.alias);
      ADD_FAILURE() << c.expr << " compiled";
    } catch (const ExprError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.expr;
    }
  }
}

// The alias of a table is its file's base name: a table whose tags qualify their fields
// opens for writing and keeps its keys.
TEST(ExprTest, TagsWithQualifiedFieldsKeepTheTableWritable) {
  // The file name's case differs from "ordini->" in the FOR clause, which still matches because
  // aliases ignore case.
  testing::TempDir dir;
  std::string path = dir.file("Ordini.dbf");
  createTable(path, {{"CITY", 'C', 10, 0}, {"QTY", 'N', 6, 2}},
              {{"CITY", "UPPER(FIELD->CITY)", "ordini->QTY > 0"}, {"QTY", "_FIELD->QTY", ""}});
  auto t = DbfTable::open(path, {});
  // readOnlyReason is printed if the table opens read-only after all.
  EXPECT_FALSE(t->readOnly()) << t->readOnlyReason();
  EXPECT_TRUE(t->tagEvaluable(0));
  EXPECT_TRUE(t->tagEvaluable(1));
  ASSERT_TRUE(t->append());
  t->fieldPut("CITY", rt::Value::string("Roma"));
  t->fieldPut("QTY", rt::Value::number(2));
  t->commit();
  ASSERT_TRUE(t->setOrder("CITY"));
  // The key was built with UPPER, so seeking the upper-cased text finds the appended record.
  EXPECT_TRUE(t->seek("ROMA"));
  t.reset();

  // A tag naming another alias must fail creation with the compiler's message and leave no file
  // behind.
  try {
    createTable(dir.file("righe.dbf"), {{"CITY", 'C', 10, 0}}, {{"CITY", "CLIENTI->CITY", ""}});
    ADD_FAILURE() << "created";
  } catch (const TableError& e) {
    EXPECT_NE(std::string(e.what()).find("alias CLIENTI is not this table's"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("righe.dbf")));
}

TEST(ExprTest, ForClausesAndDeleted) {
  Fixture f;
  // == compares the whole text, while = accepts a right side that is a prefix, so "AUD" matches
  // only with =.
  EXPECT_TRUE(f.eval("TRIM(UPPER(name))==\"AUDIO\"").b);
  EXPECT_FALSE(f.eval("TRIM(UPPER(name))==\"AUD\"").b);
  EXPECT_TRUE(f.eval("TRIM(UPPER(name))=\"AUD\"").b);
  EXPECT_TRUE(f.eval(".NOT.DELETED()").b);
  // Setting the flag byte marks the record deleted.
  f.rec[0] = '*';
  EXPECT_FALSE(f.eval(".NOT.DELETED()").b);
  // ! is the short form of .NOT., and .AND. needs logic values on both sides.
  EXPECT_TRUE(f.eval("qty > 12 .AND. !(qty > 13)").b);
}

TEST(ExprTest, UnknownNamesAndBadTextFailToCompile) {
  Fixture f;
  // In turn: an unknown field, an unknown function, a missing ), an unterminated string, empty
  // text and too few arguments to LEFT.
  for (const char* e : {"contact_type_id", "FOO(name)", "UPPER(name", "'open", "", "LEFT(name)"})
    EXPECT_THROW(compileExpr(e, f.fields), ExprError) << e;
}

TEST(ExprTest, KeysSortAsTheirValues) {
  // Strings compare as unsigned bytes, so the keys of -5, -1, 0 and 0.5 must sort in that order.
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
  // Text longer than the tag throws instead of being cut.
  EXPECT_THROW(encodeKey(s, 4), ExprError);
  EXPECT_EQ(encodeKey(s, 10), "TOO LONG  ");
}

// The numeric locale of a host with a decimal comma, for the life of the object. On Linux
// the build generates it_IT.UTF-8 into the build directory (LOCPATH) for the test that
// runs this case; on Windows it is the system's Italian_Italy.1252.
class ItalianNumericLocale {
 public:
  // Saves the current numeric locale name, then switches to the first Italian name the system
  // accepts; name_ stays empty if none is accepted.
  ItalianNumericLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = old ? old : "C";
    for (const char* name : {"it_IT.UTF-8", "it_IT.utf8", "Italian_Italy.1252", "it_IT"})
      if (std::setlocale(LC_NUMERIC, name)) {
        name_ = name;
        break;
      }
  }
  // Restores the saved locale so later tests run as before.
  ~ItalianNumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  // Empty when the locale is in force; otherwise why not.
  std::string missing() const {
    if (name_.empty()) {
      const char* dir = std::getenv("LOCPATH");
      return std::string("no Italian locale on this system (LOCPATH ") + (dir ? dir : "unset") +
             ")";
    }
    // Under a decimal comma, strtod stops at the dot and returns 12; any other result shows the
    // locale did not take effect.
    if (std::strtod("12.50", nullptr) != 12)
      return "the locale " + name_ + " does not give the C library a decimal comma";
    return {};
  }

 private:
  std::string saved_, name_;
};

TEST(ExprLocaleTest, NumbersIgnoreTheHostsDecimalComma) {
  ItalianNumericLocale italian;
  // Skips rather than fails where no such locale exists.
  if (std::string why = italian.missing(); !why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(parseNumber("12.50"), 12.5);
  EXPECT_EQ(parseNumber(" -3.25"), -3.25);
  // parseNumber reads both the dot and the comma form.
  EXPECT_EQ(parseNumber("12,50"), 12.5);
  Fixture f;
  // Field decoding, STR, DTOS and key encoding must all give what the C locale gives.
  EXPECT_EQ(f.eval("qty").n, 12.5);
  EXPECT_EQ(f.eval("STR(qty,8,2)").s, "   12.50");
  EXPECT_EQ(f.eval("STR(VAL('0.126'),4,2)").s, "0.13");
  EXPECT_EQ(f.eval("DTOS(day)").s, "20240131");
  EXPECT_EQ(encodeKey(f.eval("qty"), 8), encodeDouble(12.5));
}

}  // namespace
}  // namespace px::table::dbf
