// The sample tables and indexes written by other programs (tests/fixtures/dbase): every
// table's layout and every tag's keys, in order, against the values that the fixtures'
// README records and against the keys recomputed from the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/runtime/numtext.h"
#include "platform/table/dbf/cdx.h"
#include "platform/table/dbf/dbf.h"
#include "platform/table/dbf/dbf_table.h"

namespace px::table::dbf {
namespace {

// Fixture paths are relative to the PX_DBASE_FIXTURES directory.
std::string fixture(const std::string& rel) {
  return std::string(PX_DBASE_FIXTURES) + "/" + rel;
}

// Opens a sample table and throws a TableError naming the path when the file cannot be opened, so
// a missing fixture fails loudly instead of handing a null file to Dbf.
std::unique_ptr<Dbf> openDbf(const std::string& rel) {
  auto f = rt::fileSystem().open(fixture(rel), rt::OpenOptions{});
  if (!f) throw TableError("fixture " + rel + " missing");
  return std::make_unique<Dbf>(std::move(f), false);
}

// The same for a sample index.
std::unique_ptr<Cdx> openCdx(const std::string& rel) {
  auto f = rt::fileSystem().open(fixture(rel), rt::OpenOptions{});
  if (!f) throw TableError("fixture " + rel + " missing");
  return std::make_unique<Cdx>(std::move(f), false);
}

// "NAME T len" for every field, comma-separated.
std::string layout(const Dbf& d) {
  // The comma goes only between entries, since s is empty before the first: rooms gives "ROOMNAME
  // C10,FACILITY C10".
  std::string s;
  for (const Field& f : d.fields())
    s += (s.empty() ? "" : ",") + f.name + " " + f.type + std::to_string(f.length);
  return s;
}

// Each table's record count, header and record lengths, and bit 0 of its header flags, which must
// agree with structuralIndex.
TEST(FixtureTest, EveryTableHasTheRecordedLayout) {
  struct Case {
    const char* file;
    uint32_t records;
    uint16_t header, length;
    uint8_t flags;
    std::string fields;  // empty: not checked field by field
  } cases[] = {
      {"rooms/rooms.dbf", 42, 97, 21, 1, "ROOMNAME C10,FACILITY C10"},
      {"foxprodb/calls.dbf", 16, 488, 283, 3,
       "CALL_ID I4,CONTACT_ID I4,CALL_DATE T8,CALL_TIME T8,SUBJECT C254,NOTES M4"},
      {"foxprodb/contacts.dbf", 5, 1224, 1845, 3, ""},
      {"foxprodb/setup.dbf", 3, 360, 55, 1, "KEY_NAME C50,VALUE I4"},
      {"foxprodb/types.dbf", 2, 360, 55, 1, "CONTACT_TY I4,CONTACT_T2 C50"},
      {"expenses/employees.dbf", 3, 808, 523, 3, ""},
      {"expenses/expense_categories.dbf", 5, 392, 59, 1,
       "EXPENSECAT I4,EXPENSECA2 C50,EXPENSECA3 I4"},
      {"expenses/expense_details.dbf", 6, 488, 79, 1,
       "EXPENSEDET I4,EXPENSEREP I4,EXPENSECAT I4,EXPENSEITE Y8,EXPENSEIT2 C50,EXPENSEDAT T8"},
      {"expenses/expense_reports.dbf", 3, 584, 140, 3,
       "EXPENSEREP I4,EMPLOYEEID I4,EXPENSETYP C50,EXPENSERPT C30,EXPENSERP2 M4,DATESUBMIT T8,"
       "ADVANCEAMO Y8,DEPARTMENT C30,PAID L1"},
      {"expenses/EXPENSES.DBC", 59, 552, 165, 7,
       "OBJECTID I4,PARENTID I4,OBJECTTYPE C10,OBJECTNAME C128,PROPERTY M4,CODE M4,RIINFO C6,"
       "USER M4"},
  };
  // Each table is checked against its row; a table with an empty fields string is checked further
  // down only by its field count.
  for (auto& c : cases) {
    auto d = openDbf(c.file);
    EXPECT_EQ(d->recordCount(), c.records) << c.file;
    EXPECT_EQ(d->headerLength(), c.header) << c.file;
    EXPECT_EQ(d->recordLength(), c.length) << c.file;
    // Only bit 0 of the flags is compared; the other bits in the values 3 and 7 are not checked.
    EXPECT_EQ(d->structuralIndex(), (c.flags & 1) != 0) << c.file;
    if (!c.fields.empty()) {
      EXPECT_EQ(layout(*d), c.fields) << c.file;
    }
  }
  EXPECT_EQ(openDbf("foxprodb/contacts.dbf")->fields().size(), 29u);
  EXPECT_EQ(openDbf("expenses/employees.dbf")->fields().size(), 16u);
  // The container's deleted rows: 52 and 54 only.
  auto dbc = openDbf("expenses/EXPENSES.DBC");
  std::vector<uint32_t> deleted;
  std::vector<uint8_t> r;
  // A record's first byte is its deletion flag, and '*' marks it deleted.
  for (uint32_t i = 1; i <= dbc->recordCount(); ++i)
    if (dbc->readRecord(i, r) && r[0] == '*') deleted.push_back(i);
  EXPECT_EQ(deleted, (std::vector<uint32_t>{52, 54}));
}

TEST(FixtureTest, RecordValues) {
  auto rooms = openDbf("rooms/rooms.dbf");
  std::vector<uint8_t> r;
  std::map<std::string, int> facility;
  // All 42 rooms are live, and their facilities are counted by their full padded text.
  for (uint32_t i = 1; i <= 42; ++i) {
    ASSERT_TRUE(rooms->readRecord(i, r));
    EXPECT_NE(r[0], '*');
    // C values keep their trailing blanks, so each facility is its 10-byte text.
    std::string fac = fieldToValue(rooms->fields()[1], r.data()).asString();
    facility[fac]++;
    if (i == 1) {
      EXPECT_EQ(fieldToValue(rooms->fields()[0], r.data()).asString(), " None     ");
    }
    if (i == 1 || i == 42) {
      EXPECT_EQ(fac, std::string(10, ' '));
    }
  }
  ASSERT_TRUE(rooms->readRecord(42, r));
  EXPECT_EQ(fieldToValue(rooms->fields()[0], r.data()).asString(), std::string(10, ' '));
  EXPECT_FALSE(rooms->readRecord(43, r));  // the 0x1A and the extra 0x0A are no record
  // 21, 13 and 6 make 40; the other 2 records, 1 and 42, have a blank facility.
  EXPECT_EQ(facility["Main      "], 21);
  EXPECT_EQ(facility["Audio     "], 13);
  EXPECT_EQ(facility["Film      "], 6);

  auto reports = openDbf("expenses/expense_reports.dbf");
  // Reads a field by name from whichever record was last read into r.
  auto get = [&](Dbf& d, const char* n) {
    return fieldToValue(d.fields()[d.findField(n)], r.data());
  };
  const rt::Date submitted[] = {rt::Date::fromYmd(1995, 3, 1), rt::Date::fromYmd(1995, 1, 31),
                                rt::Date::fromYmd(1995, 4, 5)};
  for (uint32_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(reports->readRecord(i, r));
    // Each of the 3 reports holds its own record number in EXPENSEREP.
    EXPECT_EQ(get(*reports, "EXPENSEREP").asInteger(), static_cast<int64_t>(i));
    EXPECT_EQ(get(*reports, "DATESUBMIT").asDate(), submitted[i - 1]) << i;
    EXPECT_EQ(get(*reports, "PAID").type(), rt::Type::Logic);
    // ADVANCEAMO is a Y field, so its value is a float.
    EXPECT_EQ(get(*reports, "ADVANCEAMO").type(), rt::Type::Float);
  }
  // A time-only datetime lies on 1899-12-30.
  auto calls = openDbf("foxprodb/calls.dbf");
  for (uint32_t i = 1; i <= 16; ++i) {
    // CALL_TIME is a T field, and fieldToValue keeps only its day.
    ASSERT_TRUE(calls->readRecord(i, r));
    EXPECT_EQ(get(*calls, "CALL_ID").asInteger(), static_cast<int64_t>(i));
    EXPECT_EQ(get(*calls, "CALL_TIME").asDate(), rt::Date::fromYmd(1899, 12, 30)) << i;
  }
  auto categories = openDbf("expenses/expense_categories.dbf");
  for (uint32_t i = 1; i <= 5; ++i) {
    ASSERT_TRUE(categories->readRecord(i, r));
    EXPECT_GT(get(*categories, "EXPENSECAT").asInteger(), 0);
    // Every category has a name that is not all blanks.
    EXPECT_NE(rt::trimBlanks(get(*categories, "EXPENSECA2").asString()), "");
  }
}

// One tag of a sample index: where it is, what the README records of it, and the key
// expression over the table's own field names (the container's long names replaced).
struct TagCase {
  const char* cdx;
  const char* dbf;
  const char* tag;
  // The key length in bytes, and the number of entries the tag holds.
  uint16_t keyLen;
  size_t keys;
  const char* expr;  // over the .dbf's field names
};

// Lists every tag of each index named here, and the test below checks that no index holds any
// other tag. A null expr means the tag's stored key expression is used.
const TagCase kTags[] = {
    {"rooms/rooms.cdx", "rooms/rooms.dbf", "AUDIO", 10, 13, nullptr},
    {"rooms/rooms.cdx", "rooms/rooms.dbf", "FACILITY", 10, 42, nullptr},
    {"rooms/rooms.cdx", "rooms/rooms.dbf", "FILM", 10, 6, nullptr},
    {"rooms/rooms.cdx", "rooms/rooms.dbf", "MAIN", 10, 21, nullptr},
    {"rooms/rooms.cdx", "rooms/rooms.dbf", "ROOMNAME", 10, 42, nullptr},
    {"foxprodb/calls.CDX", "foxprodb/calls.dbf", "CALL_ID", 4, 16, nullptr},
    {"foxprodb/calls.CDX", "foxprodb/calls.dbf", "CONTACT_ID", 4, 16, nullptr},
    {"foxprodb/contacts.CDX", "foxprodb/contacts.dbf", "CONTACT_ID", 4, 5, nullptr},
    {"foxprodb/contacts.CDX", "foxprodb/contacts.dbf", "TYPE_ID", 4, 5, "CONTACT_TY"},
    {"foxprodb/setup.CDX", "foxprodb/setup.dbf", "KEY_NAME", 50, 3, nullptr},
    {"foxprodb/types.CDX", "foxprodb/types.dbf", "TYPE_ID", 4, 2, "CONTACT_TY"},
    {"expenses/employees.CDX", "expenses/employees.dbf", "DEPARTMENT", 50, 3, "DEPARTMENT"},
    {"expenses/employees.CDX", "expenses/employees.dbf", "EMAILNAME", 50, 3, nullptr},
    {"expenses/employees.CDX", "expenses/employees.dbf", "LASTNAME", 50, 3, nullptr},
    {"expenses/employees.CDX", "expenses/employees.dbf", "POSTALCODE", 20, 3, nullptr},
    {"expenses/employees.CDX", "expenses/employees.dbf", "PRIMARYKEY", 4, 3, "EMPLOYEEID"},
    {"expenses/expense_categories.CDX", "expenses/expense_categories.dbf", "PRIMARYKEY", 4, 5,
     "EXPENSECAT"},
    {"expenses/expense_details.CDX", "expenses/expense_details.dbf", "EXPENSECAT", 4, 6,
     "EXPENSECAT"},
    {"expenses/expense_details.CDX", "expenses/expense_details.dbf", "EXPREPID", 4, 6,
     "EXPENSEREP"},
    {"expenses/expense_details.CDX", "expenses/expense_details.dbf", "PRIMARYKEY", 4, 6,
     "EXPENSEDET"},
    {"expenses/expense_reports.CDX", "expenses/expense_reports.dbf", "DATESUBMIT", 8, 3,
     "DATESUBMIT"},
    {"expenses/expense_reports.CDX", "expenses/expense_reports.dbf", "EMPLOYEEID", 4, 3, nullptr},
    {"expenses/expense_reports.CDX", "expenses/expense_reports.dbf", "PRIMARYKEY", 4, 3,
     "EXPENSEREP"},
    {"expenses/EXPENSES.DCX", "expenses/EXPENSES.DBC", "OBJECTNAME", 148, 57, nullptr},
    {"expenses/EXPENSES.DCX", "expenses/EXPENSES.DBC", "OBJECTTYPE", 20, 57, nullptr},
};

// For each tag, the keys recomputed from the records must equal the file's entries, read both
// forwards and backwards.
TEST(FixtureTest, EveryTagHoldsTheKeysOfItsRecordsInOrder) {
  std::map<std::string, size_t> tagsPerIndex;
  for (const TagCase& c : kTags) {
    SCOPED_TRACE(std::string(c.cdx) + " " + c.tag);
    tagsPerIndex[c.cdx]++;
    auto d = openDbf(c.dbf);
    auto x = openCdx(c.cdx);
    int t = x->findTag(c.tag);
    ASSERT_GE(t, 0);
    const TagInfo& info = x->tags()[t];
    EXPECT_EQ(info.keyLen, c.keyLen);
    // The key is compiled over the table's fields, from expr when the stored expression names the
    // container's long names.
    ExprPtr key = compileExpr(c.expr ? c.expr : info.keyExpr, d->fields());
    ExprPtr forClause;
    // A FOR clause of blanks only counts as none.
    if (!rt::trimBlanks(info.forExpr).empty()) forClause = compileExpr(info.forExpr, d->fields());
    std::vector<uint8_t> blank = d->blankRecord();
    // The blank record decides how keys compare: a key that evaluates to a string is character,
    // and any other kind is compared as binary bytes.
    bool character = key->eval(blank.data(), 0).kind == EValue::Str;
    x->setBinary(t, !character);
    // The keys the records give, in (key, record) order: the order of the file.
    std::vector<std::pair<std::string, uint32_t>> want;
    std::vector<uint8_t> r;
    for (uint32_t i = 1; i <= d->recordCount(); ++i) {
      ASSERT_TRUE(d->readRecord(i, r));
      if (forClause) {
        EValue v = forClause->eval(r.data(), i);
        // A record enters only when its FOR clause gives a logic true; any other result leaves it
        // out.
        if (v.kind != EValue::Logic || !v.b) continue;
      }
      want.emplace_back(encodeKey(key->eval(r.data(), i), c.keyLen), i);
    }
    // Equal keys are ordered by record number, as the file keeps them.
    std::sort(want.begin(), want.end(), [](auto& a, auto& b) {
      int k = compareKeys(a.first, b.first);
      return k != 0 ? k < 0 : a.second < b.second;
    });
    std::vector<std::pair<std::string, uint32_t>> have;
    // Every read of the index sits between beginRead and end.
    x->beginRead();
    x->forEach(t, [&](const IndexEntry& e) {
      have.emplace_back(e.key, e.rec);
      // Returning true keeps forEach going to the last entry.
      return true;
    });
    // Backwards from the last entry, the same entries in reverse.
    std::vector<std::pair<std::string, uint32_t>> back;
    IndexEntry e;
    // before steps back from the entry just met, given by its key and record, until it reports
    // that there is none.
    for (bool ok = x->last(t, e); ok; ok = x->before(t, e.key, e.rec, e))
      back.emplace_back(e.key, e.rec);
    x->end();
    EXPECT_EQ(have.size(), c.keys);
    EXPECT_EQ(have, want);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, have);
  }
  // Every tag of every index is listed above.
  for (auto& [cdx, n] : tagsPerIndex)
    EXPECT_EQ(openCdx(cdx)->tags().size(), n) << cdx;
  // The second sample container's two tags hold 56 entries each.
  auto foxDcx = openCdx("foxprodb/FOXPRO-DB-TEST.DCX");
  for (auto [tag, len] : {std::pair{"OBJECTNAME", 148}, std::pair{"OBJECTTYPE", 20}}) {
    int t = foxDcx->findTag(tag);
    ASSERT_GE(t, 0) << tag;
    EXPECT_EQ(foxDcx->tags()[t].keyLen, len);
    size_t n = 0;
    foxDcx->beginRead();
    // ++n > 0 is always true, so each entry is counted and the walk goes on to the end.
    foxDcx->forEach(t, [&](const IndexEntry&) { return ++n > 0; });
    foxDcx->end();
    EXPECT_EQ(n, 56u) << tag;
  }
}

TEST(FixtureTest, RecordedKeysAndOrders) {
  auto rooms = openCdx("rooms/rooms.cdx");
  EXPECT_EQ(rooms->counter(), 11u);
  auto keysOf = [](Cdx& x, const char* tag) {
    std::vector<IndexEntry> out;
    int t = x.findTag(tag);
    x.beginRead();
    x.forEach(t, [&](const IndexEntry& e) {
      out.push_back(e);
      return true;
    });
    x.end();
    return out;
  };
  // The names 'roomname' here and 'Main' below differ in case from the stored tag names, so
  // findTag is expected to match a tag whatever the case.
  auto byName = keysOf(*rooms, "roomname");
  ASSERT_EQ(byName.size(), 42u);
  EXPECT_EQ(byName[0].rec, 42u);  // the all-blank key first, then " None"
  EXPECT_EQ(byName[0].key, std::string(10, ' '));
  EXPECT_EQ(byName[1].rec, 1u);
  // FACILITY: the two blank keys, then 13 "Audio" in ascending record order.
  auto byFacility = keysOf(*rooms, "FACILITY");
  // Records 1 and 42, both blank, come first in record order.
  EXPECT_EQ(byFacility[0].rec, 1u);
  EXPECT_EQ(byFacility[1].rec, 42u);
  // Entries 2 to 14 are the 13 Audio keys.
  for (size_t i = 2; i < 15; ++i) {
    EXPECT_EQ(byFacility[i].key, "Audio     ");
    if (i > 2) {
      EXPECT_LT(byFacility[i - 1].rec, byFacility[i].rec) << i;
    }
  }
  // The FOR clause reads back exactly as the file stores it.
  EXPECT_EQ(rooms->tags()[rooms->findTag("Main")].forExpr, "TRIM(UPPER(facility))==\"MAIN\"");

  auto calls = openCdx("foxprodb/calls.CDX");
  // The integer tag is marked binary before its keys are read, as the test above does for any key
  // that is not a string.
  calls->setBinary(calls->findTag("CALL_ID"), true);
  auto ids = keysOf(*calls, "CALL_ID");
  ASSERT_EQ(ids.size(), 16u);
  // The key of record 1 comes first and that of record 16 last, in the file's own bytes.
  EXPECT_EQ(ids[0].key, std::string("\x80\0\0\x01", 4));
  EXPECT_EQ(ids[15].key, std::string("\x80\0\0\x10", 4));

  auto reports = openCdx("expenses/expense_reports.CDX");
  reports->setBinary(reports->findTag("DATESUBMIT"), true);
  auto dates = keysOf(*reports, "DATESUBMIT");
  ASSERT_EQ(dates.size(), 3u);
  // The date tag puts record 2 first, then 1 and 3, matching the submission dates 1995-01-31,
  // 1995-03-01 and 1995-04-05 that RecordValues reads.
  EXPECT_EQ(dates[0].key, std::string("\xC1\x42\xB0\xAA\x80\0\0\0", 8));
  EXPECT_EQ((std::vector<uint32_t>{dates[0].rec, dates[1].rec, dates[2].rec}),
            (std::vector<uint32_t>{2, 1, 3}));

  // The container's two-level tree leaves out the deleted rows 52 and 54.
  auto dcx = openCdx("expenses/EXPENSES.DCX");
  for (const char* tag : {"OBJECTNAME", "OBJECTTYPE"})
    for (const IndexEntry& e : keysOf(*dcx, tag))
      EXPECT_TRUE(e.rec != 52 && e.rec != 54) << tag;
}

TEST(FixtureTest, TablesOpenThroughTheDriverAndSeekByTag) {
  // Tags over the container's long names cannot be evaluated: the table opens read-only,
  // and its tags still navigate.
  struct Case {
    const char* file;
    bool readOnly;
    const char* tag;
    size_t live;
  } cases[] = {{"rooms/rooms.dbf", false, "ROOMNAME", 42},
               {"foxprodb/calls.dbf", false, "CALL_ID", 16},
               {"foxprodb/setup.dbf", false, "KEY_NAME", 3},
               {"foxprodb/types.dbf", true, "TYPE_ID", 2},
               {"expenses/employees.dbf", true, "LASTNAME", 3},
               {"expenses/expense_reports.dbf", true, "DATESUBMIT", 3}};
  for (auto& c : cases) {
    // Every case opens read-only, and readOnlyReason shows whether a further cause, a tag that
    // cannot be evaluated, applies as well.
    auto t = DbfTable::open(fixture(c.file), {.readOnly = true});
    ASSERT_TRUE(t->setOrder(c.tag)) << c.file;
    EXPECT_EQ(t->readOnly(), true) << c.file;
    EXPECT_EQ(t->readOnlyReason() != "opened read-only", c.readOnly)
        << c.file << ": " << t->readOnlyReason();
    size_t n = 0;
    // A walk from the top in the tag's order counts the live records.
    for (t->goTop(); !t->eof(); t->skip())
      ++n;
    EXPECT_EQ(n, c.live) << c.file;
  }
  auto rooms = DbfTable::open(fixture("rooms/rooms.dbf"), {.readOnly = true});
  rooms->setOrder("FACILITY");
  // The seek of "Film" finds it as the start of the padded key "Film      ".
  ASSERT_TRUE(rooms->seek("Film"));
  EXPECT_EQ(rooms->fieldGet("FACILITY").asString(), "Film      ");
  EXPECT_FALSE(rooms->seek("film"));  // MACHINE collation: case matters
  // A failed seek leaves the table at end-of-file.
  EXPECT_TRUE(rooms->eof());
}

}  // namespace
}  // namespace px::table::dbf
