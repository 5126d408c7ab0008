/*
 * Tests the record layer on its own: a table is created from a fixed five-field layout, values are
 * written into blank record buffers with valueToField, appended, read back through a fresh opening
 * and turned into values again with fieldToValue. Other tests patch single header bytes, checking
 * that damaged files throw TableError and that a date field of the wrong width is refused without
 * touching bytes past it. Fixture tables made by other programs are opened without the write flag
 * and checked against their known counts, header lengths and record lengths.
 */
#include "platform/table/dbf/dbf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/runtime/numtext.h"

#include "tests/support/tempdir.h"

namespace px::table::dbf {
namespace {

std::string fixture(const std::string& rel) {
  return std::string(PX_DBASE_FIXTURES) + "/" + rel;
}

// Opens read-write only when write is set and returns null when the file system cannot open the
// path; a damaged file instead makes this throw TableError, as the damaged-header test relies on.
std::unique_ptr<Dbf> openDbf(const std::string& path, bool write = false) {
  auto f = rt::fileSystem().open(path, write ? rt::OpenOptions::readWrite() : rt::OpenOptions{});
  if (!f) return nullptr;
  return std::make_unique<Dbf>(std::move(f), write);
}

// Five descriptors give a header of 32 + 5 * 32 + 1 = 193 bytes, which the new-table test checks.
const std::vector<FieldSpec> kFields{{"NAME", 'C', 6, 0},
                                     {"QTY", 'N', 6, 0},
                                     {"PRICE", 'N', 7, 2},
                                     {"DAY", 'D', 8, 0},
                                     {"OK", 'L', 1, 0}};

std::string makeTable(const testing::TempDir& dir) {
  std::string p = dir.file("t.dbf");
  auto f = rt::fileSystem().open(p, rt::OpenOptions::createNew());
  Dbf::create(*f, kFields, false);
  return p;
}

TEST(DbfTest, ValuesRoundTripThroughTheFile) {
  testing::TempDir dir;
  std::string p = makeTable(dir);
  struct Case {
    const char* field;
    rt::Value in;
    rt::Value out;
  };
  // Character values are cut or padded to the width of 6; QTY has no decimals, so 7.6 is rounded
  // to 8 and comes back as an integer; PRICE keeps two, so -12.345 becomes -12.35 and comes back
  // as a number.
  std::vector<Case> cases{
      {"NAME", rt::Value::string("ab"), rt::Value::string("ab    ")},
      {"NAME", rt::Value::string("abcdefgh"), rt::Value::string("abcdef")},
      {"NAME", rt::Value::string("\xE0"), rt::Value::string("\xE0     ")},  // "à"
      {"QTY", rt::Value::integer(-12345), rt::Value::integer(-12345)},
      {"QTY", rt::Value::number(7.6), rt::Value::integer(8)},
      {"PRICE", rt::Value::number(-12.345), rt::Value::number(-12.35)},
      {"PRICE", rt::Value::integer(3), rt::Value::number(3)},
      {"DAY", rt::Value::date(rt::Date::fromYmd(2026, 2, 28)),
       rt::Value::date(rt::Date::fromYmd(2026, 2, 28))},
      {"DAY", rt::Value::date(rt::Date{}), rt::Value::date(rt::Date{})},
      {"OK", rt::Value::logic(true), rt::Value::logic(true)},
      {"OK", rt::Value::logic(false), rt::Value::logic(false)},
  };
  // Each case appends one record through a writable opening and reads it through a second one, so
  // the value must survive the file and not only the buffer; this is also why the count at the end
  // equals the number of cases.
  for (const Case& c : cases) {
    auto t = openDbf(p, true);
    const Field& f = t->fields()[t->findField(c.field)];
    auto rec = t->blankRecord();
    std::string why;
    ASSERT_TRUE(valueToField(f, rec.data(), c.in, why)) << c.field << " " << why;
    uint32_t n = t->appendRecord(rec.data());
    ASSERT_NE(n, 0u);
    // Drops the writing opening before the reading one is made.
    t.reset();
    auto r = openDbf(p);
    std::vector<uint8_t> back;
    ASSERT_TRUE(r->readRecord(n, back));
    rt::Value v = fieldToValue(r->fields()[r->findField(c.field)], back.data());
    EXPECT_EQ(v.type(), c.out.type()) << c.field;
    EXPECT_EQ(rt::toText(v), rt::toText(c.out)) << c.field;
    if (c.out.type() == rt::Type::Date) {
      EXPECT_EQ(v.asDate(), c.out.asDate());
    }
  }
  EXPECT_EQ(openDbf(p)->recordCount(), cases.size());
}

TEST(DbfTest, ValuesThatDoNotFitAreRefused) {
  testing::TempDir dir;
  auto t = openDbf(makeTable(dir), true);
  auto rec = t->blankRecord();
  auto before = rec;
  std::string why;
  struct Case {
    const char* field;
    rt::Value v;
  } cases[] = {{"QTY", rt::Value::integer(1234567)},    {"PRICE", rt::Value::number(100000)},
               {"PRICE", rt::Value::number(1.0 / 0.0)}, {"NAME", rt::Value::integer(1)},
               {"DAY", rt::Value::string("20260101")},  {"OK", rt::Value::integer(1)}};
  // The same buffer is used for every case, so comparing it with before proves that a refused
  // value writes nothing. QTY, 6 wide, cannot hold seven digits; PRICE, 7 wide with 2 decimals,
  // would need 9 characters for 100000.00.
  for (auto& c : cases) {
    EXPECT_FALSE(valueToField(t->fields()[t->findField(c.field)], rec.data(), c.v, why)) << c.field;
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(rec, before) << c.field;
  }
}

TEST(DbfTest, DamagedHeadersGiveAClearError) {
  testing::TempDir dir;
  std::string good = dir.read(std::filesystem::path(makeTable(dir)).filename().string());
  // One record, so that the count can lie.
  {
    auto t = openDbf(dir.file("t.dbf"), true);
    auto rec = t->blankRecord();
    t->appendRecord(rec.data());
  }
  // Reread after the append, so the little-endian record count at byte 4 is 1. Byte 7 is the
  // count's high byte, byte 9 the header length's high byte, byte 10 the record length's low byte,
  // and 32 + 11 and 32 + 16 are the first descriptor's type and length.
  good = dir.read("t.dbf");
  auto with = [&](size_t at, uint8_t b) {
    std::string s = good;
    s[at] = static_cast<char>(b);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"truncated header", good.substr(0, 40)},
      {"count beyond the file", with(4, 9)},
      {"count far beyond", with(7, 0x7F)},
      {"header length beyond the file", with(9, 0x40)},
      {"record length lies", with(10, 3)},
      {"unknown field type", with(32 + 11, 'X')},
      {"zero field length", with(32 + 16, 0)},
      {"no terminator", with(32 + 5 * 32, 'A')},
  };
  for (auto& c : cases) {
    dir.write("bad.dbf", c.bytes);
    try {
      openDbf(dir.file("bad.dbf"));
      ADD_FAILURE() << c.what << ": opened";
    } catch (const TableError& e) {
      EXPECT_STRNE(e.what(), "") << c.what;
    }
  }
}

TEST(DbfTest, ADateFieldOfAnotherWidthIsNeitherReadNorWrittenPastItsBytes) {
  testing::TempDir dir;
  makeTable(dir);
  std::string s = dir.read("t.dbf");
  // DAY (the fourth field) declared 3 bytes wide, OK 6: the record length stays the same.
  s[32 + 3 * 32 + 16] = 3;
  s[32 + 4 * 32 + 16] = 6;
  dir.write("t.dbf", s);
  auto t = openDbf(dir.file("t.dbf"), true);
  const Field& day = t->fields()[3];
  ASSERT_EQ(day.length, 3);
  auto rec = t->blankRecord();
  // Any write past the record would change this byte.
  rec.push_back(0xEE);  // a guard byte after the record
  EXPECT_EQ(fieldToValue(day, rec.data()).asDate(), rt::Date{});
  std::string why;
  EXPECT_FALSE(valueToField(day, rec.data(), rt::Value::date(rt::Date::fromYmd(2026, 1, 2)), why));
  EXPECT_NE(why.find("DAY"), std::string::npos);
  EXPECT_EQ(rec.back(), 0xEE);
}

TEST(DbfTest, NewTablesCarryTheWindowsCodePageAndAnEndMark) {
  testing::TempDir dir;
  makeTable(dir);
  std::string s = dir.read("t.dbf");
  // Header and five descriptors, the 0x0D terminator and one end-mark byte, with no records
  // between them.
  ASSERT_EQ(s.size(), 32u + 5 * 32 + 1 + 1);
  EXPECT_EQ(s[0], 0x03);
  EXPECT_EQ(s[29], 0x03);
  EXPECT_EQ(s[32 + 5 * 32], 0x0D);
  EXPECT_EQ(s.back(), 0x1A);
}

TEST(DbfFixtureTest, RoomsTable) {
  auto t = openDbf(fixture("rooms/rooms.dbf"));
  EXPECT_EQ(t->recordCount(), 42u);
  // 97 = 32 + 2 * 32 + 1, so two fields; 21 = the delete flag plus two fields of 10, matching the
  // 10-character strings read below.
  EXPECT_EQ(t->headerLength(), 97);
  EXPECT_EQ(t->recordLength(), 21);
  EXPECT_TRUE(t->structuralIndex());
  std::vector<uint8_t> r;
  ASSERT_TRUE(t->readRecord(1, r));
  EXPECT_EQ(fieldToValue(t->fields()[0], r.data()).asString(), " None     ");
  EXPECT_EQ(fieldToValue(t->fields()[1], r.data()).asString(), std::string(10, ' '));
  ASSERT_TRUE(t->readRecord(42, r));
  EXPECT_EQ(fieldToValue(t->fields()[0], r.data()).asString(), std::string(10, ' '));
  // 43 is past the record count of 42, so the read fails.
  EXPECT_FALSE(t->readRecord(43, r));
  std::map<std::string, int> facility;
  for (uint32_t i = 1; i <= 42; ++i) {
    ASSERT_TRUE(t->readRecord(i, r));
    // Counted after trimming and upper-casing, so differently spelt facility values fall together.
    facility[rt::upper(rt::trimBlanks(fieldToValue(t->fields()[1], r.data()).asString()))]++;
  }
  EXPECT_EQ(facility["MAIN"], 21);
  EXPECT_EQ(facility["AUDIO"], 13);
  EXPECT_EQ(facility["FILM"], 6);
}

TEST(DbfFixtureTest, VisualFoxProTypes) {
  struct Case {
    const char* file;
    uint32_t records;
    uint16_t header, length;
  } cases[] = {
      {"foxprodb/calls.dbf", 16, 488, 283},         {"foxprodb/contacts.dbf", 5, 1224, 1845},
      {"foxprodb/setup.dbf", 3, 360, 55},           {"foxprodb/types.dbf", 2, 360, 55},
      {"expenses/employees.dbf", 3, 808, 523},      {"expenses/expense_categories.dbf", 5, 392, 59},
      {"expenses/expense_details.dbf", 6, 488, 79}, {"expenses/expense_reports.dbf", 3, 584, 140}};
  for (auto& c : cases) {
    auto t = openDbf(fixture(c.file));
    EXPECT_EQ(t->recordCount(), c.records) << c.file;
    EXPECT_EQ(t->headerLength(), c.header) << c.file;
    EXPECT_EQ(t->recordLength(), c.length) << c.file;
  }
  auto t = openDbf(fixture("expenses/expense_reports.dbf"));
  std::vector<uint8_t> r;
  ASSERT_TRUE(t->readRecord(2, r));
  auto get = [&](const char* n) { return fieldToValue(t->fields()[t->findField(n)], r.data()); };
  EXPECT_EQ(get("EXPENSEREP").type(), rt::Type::Integer);
  EXPECT_EQ(get("DATESUBMIT").asDate(), rt::Date::fromYmd(1995, 1, 31));
  EXPECT_EQ(get("PAID").type(), rt::Type::Logic);
  EXPECT_EQ(get("ADVANCEAMO").type(), rt::Type::Float);
  auto calls = openDbf(fixture("foxprodb/calls.dbf"));
  for (uint32_t i = 1; i <= 16; ++i) {
    ASSERT_TRUE(calls->readRecord(i, r));
    // Every one of the 16 records must have a positive integer in its first field.
    EXPECT_GT(fieldToValue(calls->fields()[0], r.data()).asInteger(), 0);
  }
}

}  // namespace
}  // namespace px::table::dbf
