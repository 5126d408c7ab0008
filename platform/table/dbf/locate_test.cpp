// locateEqual of the embedded driver: the record the walk of locate stands on, in every
// order and scope, whether it seeks the field's tag or walks; and a seek that does not read
// the whole table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/numtext.h"
#include "platform/table/dbf/dbf_table.h"
#include "tests/support/faulty_files.h"
#include "tests/support/tempdir.h"

namespace px::table::dbf {
namespace {

struct Row {
  const char* op;
  const char* grp;
  bool deleted;
};

// OP C10 and GRP C5; the tag on OP carries forOp as its FOR clause.
std::unique_ptr<DbfTable> makeTable(const testing::TempDir& dir, const std::string& name,
                                    const std::string& forOp, const std::vector<Row>& rows) {
  createTable(dir.file(name), {{"OP", 'C', 10, 0}, {"GRP", 'C', 5, 0}},
              {{"GRP", "GRP", ""}, {"OP", "OP", forOp}});
  auto t = DbfTable::open(dir.file(name), {});
  for (const Row& r : rows) {
    EXPECT_TRUE(t->append());
    t->fieldPut("OP", rt::Value::string(r.op));
    t->fieldPut("GRP", rt::Value::string(r.grp));
    if (r.deleted) t->deleteRecord();
  }
  t->commit();
  return t;
}

// What locate stands on for the predicate that locateEqual stands for: 0 at end-of-file.
uint32_t walked(DbfTable& t, std::string_view text) {
  const std::string_view wanted = rt::trimRight(text);
  bool found = t.locate([&] { return rt::trimRight(t.fieldGet("OP").asString()) == wanted; });
  EXPECT_EQ(found, !t.eof());
  return found ? t.recNo() : 0;
}

uint32_t located(DbfTable& t, std::string_view text) {
  bool found = t.locateEqual("OP", text);
  EXPECT_EQ(found, !t.eof());
  return found ? t.recNo() : 0;
}

TEST(LocateEqualTest, StandsWhereTheWalkStandsInEveryOrderAndScope) {
  const std::vector<Row> rows = {
      {"B", "2", false},          {"A", "1", false}, {"A", "0", false}, {" C", "1", false},
      {"D", "1", true},           {"E", "1", true},  {"E", "0", false}, {"", "1", false},
      {"LONGNAME10", "1", false}, {"A", "9", false},
  };
  struct Case {
    const char* text;
    uint32_t natural;  // the record in natural order; 0: none
  };
  const Case cases[] = {
      {"A", 2},           {"A   ", 2},        {"B", 1}, {" C", 4},  {"C", 0},
      {"D", 0},           {"E", 7},           {"", 8},  {"   ", 8}, {"LONGNAME10", 9},
      {"LONGNAME10X", 0}, {"LONGNAME10 ", 9}, {"a", 0}, {"ZZZ", 0},
  };
  testing::TempDir dir;
  // The tag on OP is sought without a FOR clause; with one that hides records, it is not.
  for (const char* forOp : {"", "GRP=\"1\""}) {
    auto t = makeTable(dir, *forOp ? "filtered.dbf" : "plain.dbf", forOp, rows);
    struct Setup {
      const char* order;
      const char* top;
      const char* bottom;
    };
    for (const Setup& s : {Setup{"", "", ""}, Setup{"OP", "", ""}, Setup{"OP", "B", "D"},
                           Setup{"OP", "A", "A"}, Setup{"GRP", "", ""}, Setup{"GRP", "1", "1"}}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string("FOR '") + forOp + "', order '" + s.order + "' " + s.top + "-" +
                     s.bottom + ", text '" + c.text + "'");
        ASSERT_TRUE(t->setOrder(s.order));
        t->orderScope(0, s.top);
        t->orderScope(1, s.bottom);
        uint32_t want = walked(*t, c.text);
        t->goTo(3);  // somewhere else first
        EXPECT_EQ(located(*t, c.text), want);
        if (!*s.order) {
          EXPECT_EQ(want, c.natural);
        }
        EXPECT_FALSE(t->failed()) << t->failure().reason;
      }
    }
  }
}

TEST(LocateEqualTest, ALiveMatchOfTheIndexedFieldIsSoughtNotWalkedTo) {
  testing::TempDir dir;
  std::vector<Row> rows;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i)
    names.push_back("OP" + std::to_string(10000 + i));
  for (const std::string& n : names)
    rows.push_back({n.c_str(), "1", false});
  rows.push_back({"ROSSI", "1", true});
  rows.push_back({"ROSSI", "1", false});
  makeTable(dir, "conop.dbf", "", rows)->close();
  // Each call to the file system counted: a walk makes at least one per record.
  testing::FaultyFileSystem files;
  files.install();
  auto t = DbfTable::open(dir.file("conop.dbf"), {.readOnly = true});
  for (const char* order : {"", "OP"}) {
    SCOPED_TRACE(order);
    ASSERT_TRUE(t->setOrder(order));
    long before = files.operations();
    ASSERT_TRUE(t->locateEqual("OP", "ROSSI"));
    EXPECT_EQ(t->recNo(), 3002u);
    EXPECT_LT(files.operations() - before, 40);
    before = files.operations();
    EXPECT_FALSE(t->locateEqual("OP", "VERDI"));
    EXPECT_LT(files.operations() - before, 40);
  }
  // An order of another field walks, and finds the same.
  ASSERT_TRUE(t->setOrder("GRP"));
  long before = files.operations();
  ASSERT_TRUE(t->locateEqual("OP", "ROSSI"));
  EXPECT_EQ(t->recNo(), 3002u);
  EXPECT_GT(files.operations() - before, 3000);
}

// A seek, a locateEqual or a goTop during which a file operation fails answers false (or
// stands at end-of-file), whichever operation fails: the failure is kept, and no record read after
// it is taken for a match (the table's failure says "no answer", not "not found").
TEST(SeekFaultsTest, AFailureDuringASeekIsNeverAFind) {
  testing::TempDir dir;
  makeTable(dir, "conop.dbf", "",
            {{"ROSSI", "1", false}, {"ROSSI", "2", false}, {"ROSSI", "3", false}})
      ->close();
  setLockWaitMilliseconds(20);  // a lock that cannot be had (its file failing) is refused soon
  using Find = bool (*)(DbfTable&);
  const std::pair<const char*, Find> finds[] = {
      {"seek", [](DbfTable& t) { return t.seek("ROSSI"); }},
      {"locateEqual", [](DbfTable& t) { return t.locateEqual("OP", "ROSSI"); }},
      {"goTop",
       [](DbfTable& t) {
         t.goTop();
         return !t.eof();
       }},
  };
  for (const auto& [name, find] : finds) {
    for (bool persistent : {false, true}) {
      for (long n = 1;; ++n) {
        SCOPED_TRACE(std::string(name) + " failing at operation " + std::to_string(n) +
                     (persistent ? " and after" : " once"));
        testing::FaultyFileSystem files;
        files.install();
        auto t = DbfTable::open(dir.file("conop.dbf"), {.readOnly = true});
        ASSERT_TRUE(t->setOrder("OP"));
        files.failAt(files.operations() + n, persistent);
        const bool found = find(*t);
        const bool fired = files.failed();
        if (!fired) {
          EXPECT_TRUE(found);
          EXPECT_EQ(t->recNo(), 1u);
          break;
        }
        if (found) {
          EXPECT_FALSE(t->failed()) << t->failure().reason;
          EXPECT_EQ(t->recNo(), 1u);
        } else {
          EXPECT_TRUE(t->eof());
        }
      }
    }
  }
  setLockWaitMilliseconds(10000);
}

}  // namespace
}  // namespace px::table::dbf
