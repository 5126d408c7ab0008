#include "platform/table/dbf/dbf_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "platform/runtime/numtext.h"
#include "platform/table/dbf/check.h"
#include "tests/support/capture.h"
#include "tests/support/tempdir.h"

namespace px::table::dbf {
namespace {

std::string fixture(const std::string& rel) {
  return std::string(PX_DBASE_FIXTURES) + "/" + rel;
}

// A register like the lock table: file, name, user, with its controlling tag, and a
// filtered tag to check FOR clauses.
std::unique_ptr<DbfTable> makeLock(const testing::TempDir& dir) {
  createTable(dir.file("lock.dbf"),
              {{"F", 'C', 30, 0},
               {"N", 'C', 10, 0},
               {"U", 'C', 20, 0},
               {"L", 'C', 1, 0},
               {"DATA", 'D', 8, 0},
               {"Q", 'N', 6, 2}},
              {{"LOCK", "LEFT(F,8)+N+U", ""}, {"ONLYX", "U", "L=\"X\""}});
  return DbfTable::open(dir.file("lock.dbf"), {});
}

void add(DbfTable& t, const std::string& f, const std::string& n, const std::string& u,
         const std::string& l = " ") {
  ASSERT_TRUE(t.append());
  t.fieldPut("F", rt::Value::string(f));
  t.fieldPut("n", rt::Value::string(n));
  t.fieldPut("U", rt::Value::string(u));
  t.fieldPut("L", rt::Value::string(l));
  t.commit();
}

std::vector<uint32_t> walk(DbfTable& t) {
  std::vector<uint32_t> out;
  for (t.goTop(); !t.eof(); t.skip())
    out.push_back(t.recNo());
  return out;
}

// Every tag holds exactly the keys of the records that its FOR clause admits, deleted ones
// included (they keep their keys).
void expectIndexMatchesScan(DbfTable& t) {
  Cdx& c = *t.cdx();
  for (size_t tag = 0; tag < c.tags().size(); ++tag) {
    std::multiset<std::pair<std::string, uint32_t>> want, have;
    uint32_t count = t.dbf().refreshCount();
    std::vector<uint8_t> rec;
    for (uint32_t r = 1; r <= count; ++r) {
      ASSERT_TRUE(t.dbf().readRecord(r, rec));
      auto k = t.keyOf(static_cast<int>(tag), rec, r);
      if (k) want.insert({*k, r});
    }
    c.beginRead();
    c.forEach(static_cast<int>(tag), [&](const IndexEntry& e) {
      have.insert({e.key, e.rec});
      return true;
    });
    c.end();
    EXPECT_EQ(have, want) << c.tags()[tag].name;
  }
}

TEST(DbfTableTest, SeekScopeSkipAndEof) {
  testing::TempDir dir;
  auto t = makeLock(dir);
  EXPECT_EQ(t->text(), "LOCK");
  add(*t, "ARTICOLIXYZ", "1", "ROSSI");   // 1
  add(*t, "ANAGRAFI", "7", "BIANCHI");    // 2
  add(*t, "ARTICOLI", "1", "BIANCHI");    // 3
  add(*t, "ARTICOLI", "2", "ROSSI");      // 4
  add(*t, "TSCONTI", "1", "ROSSI", "X");  // 5
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(t->setOrder("lock"));
  EXPECT_FALSE(t->setOrder("NOSUCH"));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 3, 1, 4, 5}));

  struct Case {
    std::string key;
    uint32_t rec;  // 0: a miss, at end-of-file
  } seeks[] = {
      {"ARTICOLI", 3}, {"ARTICOLI1         R", 1}, {"ARTICOLI2", 4}, {"ARTICOLI3", 0}, {"A", 2},
      {"B", 0},        {std::string(100, 'A'), 0}};
  for (auto& c : seeks) {
    EXPECT_EQ(t->seek(c.key), c.rec != 0) << c.key;
    EXPECT_EQ(t->eof(), c.rec == 0) << c.key;
    if (c.rec) {
      EXPECT_EQ(t->recNo(), c.rec) << c.key;
    }
  }
  EXPECT_EQ(t->fieldGet("U").asString(), std::string(20, ' '));  // blank at end-of-file
  EXPECT_EQ(t->fieldGet("Q").type(), rt::Type::Float);
  EXPECT_EQ(t->fieldGet("DATA").asDate(), rt::Date{});

  t->orderScope(0, "ARTICOLI1");
  t->orderScope(1, "ARTICOLI1");
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{3, 1}));
  t->orderScope(0, "ARTICOLI");
  t->orderScope(1, "ARTICOLI");
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{3, 1, 4}));
  t->goTop();
  t->skip(2);
  EXPECT_EQ(t->recNo(), 4u);
  t->skip(-1);
  EXPECT_EQ(t->recNo(), 1u);
  t->skip(-5);  // before the first: stays on it
  EXPECT_EQ(t->recNo(), 3u);
  t->orderScope(0, "Z");
  t->orderScope(1, "Z");
  t->goTop();
  EXPECT_TRUE(t->eof());

  ASSERT_TRUE(t->setOrder("ONLYX"));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{5}));
  EXPECT_TRUE(t->locate([&] { return t->fieldGet("F").asString().starts_with("TSCONTI"); }));
  EXPECT_EQ(t->recNo(), 5u);
  expectIndexMatchesScan(*t);
}

TEST(DbfTableTest, DeletedRecordsAreNotSeenAndSkipGoesOn) {
  testing::TempDir dir;
  auto t = makeLock(dir);
  for (int i = 0; i < 6; ++i)
    add(*t, "T", std::to_string(i), "U");
  t->setOrder("LOCK");
  t->seek("T       2");
  ASSERT_EQ(t->recNo(), 3u);
  EXPECT_TRUE(t->deleteRecord());
  t->skip();
  EXPECT_EQ(t->recNo(), 4u);  // from the record deleted just before
  EXPECT_FALSE(t->seek("T       2"));
  t->goTo(5);
  t->deleteRecord();
  t->setOrder("");
  t->goTo(5);
  t->skip(-1);
  EXPECT_EQ(t->recNo(), 4u);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 4, 6}));
  t->setOrder("LOCK");
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 4, 6}));
  expectIndexMatchesScan(*t);
}

TEST(DbfTableTest, AppendDeleteAndFieldWritesKeepEveryTagConsistent) {
  testing::TempDir dir;
  auto t = makeLock(dir);
  std::mt19937 rng(7);
  for (int i = 0; i < 1500; ++i) {
    int op = static_cast<int>(rng() % 10);
    if (op < 6 || t->dbf().recordCount() == 0) {
      add(*t, "F" + std::to_string(rng() % 50), std::to_string(rng() % 1000), "U",
          rng() % 3 == 0 ? "X" : " ");
    } else {
      t->goTo(1 + rng() % t->dbf().recordCount());
      if (op < 8)
        t->deleteRecord();
      else if (!t->eof())
        t->fieldPut(op == 8 ? "L" : "F",
                    rt::Value::string(op == 8 ? "X" : "G" + std::to_string(i)));
    }
  }
  t->commit();
  expectIndexMatchesScan(*t);
  t->setOrder("LOCK");
  std::vector<std::string> keys;
  for (t->goTop(); !t->eof(); t->skip())
    keys.push_back(rt::toText(t->fieldGet("F")).substr(0, 8) + t->fieldGet("N").asString());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(DbfTableTest, TheLockRegisterReusesDeletedRecords) {
  testing::TempDir dir;
  auto t = makeLock(dir);
  auto other = DbfTable::open(dir.file("lock.dbf"), {});
  t->setReuseDeleted(true);
  other->setReuseDeleted(true);
  t->setOrder("LOCK");
  add(*t, "KEEP", "0", "U");
  for (int i = 0; i < 300; ++i) {
    DbfTable& a = i % 2 ? *t : *other;
    add(a, "ARTICOLI", std::to_string(i), "ROSSI");
    add(a, "ARTICOLI", std::to_string(i), "BIANCHI");
    a.goTo(a.recNo());
    ASSERT_TRUE(a.deleteRecord());
    a.setOrder("LOCK");
    ASSERT_TRUE(a.seek("ARTICOLI" + rt::padRight(std::to_string(i), 10) + "ROSSI"));
    ASSERT_TRUE(a.deleteRecord());
  }
  EXPECT_LE(t->dbf().refreshCount(), 3u);
  EXPECT_EQ(walk(*t).size(), 1u);
  expectIndexMatchesScan(*t);
}

// The opening's options: the order active from the start, the reuse of deleted records, a
// tag the index does not have refused with the path and the tag named.
TEST(DbfTableTest, OpenOptionsGiveTheOrderAndTheReuseFromTheStart) {
  struct Case {
    OpenOptions options;
    std::vector<uint32_t> walk;
    uint32_t appendedAt;  // after record 2 is deleted
  } cases[] = {{{}, {1, 2, 3}, 4},
               {{.defaultOrder = "lock"}, {2, 1, 3}, 4},
               {{.defaultOrder = "ONLYX"}, {2}, 4},
               {{.reuseDeleted = true}, {1, 2, 3}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.defaultOrder + (c.options.reuseDeleted ? " reusing" : ""));
    testing::TempDir dir;
    {
      auto t = makeLock(dir);
      add(*t, "B", "1", "U");
      add(*t, "A", "1", "U", "X");
      add(*t, "C", "1", "U");
    }
    auto t = DbfTable::open(dir.file("lock.dbf"), c.options);
    EXPECT_EQ(walk(*t), c.walk);
    t->goTo(2);
    ASSERT_TRUE(t->deleteRecord());
    add(*t, "D", "1", "U");
    EXPECT_EQ(t->recNo(), c.appendedAt);
  }
  testing::TempDir dir;
  makeLock(dir)->close();
  try {
    DbfTable::open(dir.file("lock.dbf"), {.defaultOrder = "NOME"});
    ADD_FAILURE() << "an order the index does not have was taken";
  } catch (const TableError& e) {
    EXPECT_NE(std::string(e.what()).find("lock.dbf: the index has no tag NOME"), std::string::npos)
        << e.what();
  }
  // Nothing kept open by the refused opening.
  EXPECT_NO_THROW(DbfTable::openExclusive(dir.file("lock.dbf")));
}

TEST(DbfTableTest, AReusingAppendLooksBackOverTheLastRecordsOnly) {
  testing::TempDir dir;
  auto t = makeLock(dir);
  t->setReuseDeleted(true);
  for (int i = 1; i <= 1100; ++i)
    add(*t, "CLIENTI", std::to_string(i), "ROSSI");
  for (uint32_t r : {5u, 1000u, 1090u}) {
    t->goTo(r);
    ASSERT_TRUE(t->deleteRecord());
  }
  // The nearest the end first; record 5 lies outside the window of the last 1,024.
  add(*t, "CLIENTI", "A", "BIANCHI");
  EXPECT_EQ(t->recNo(), 1090u);
  add(*t, "CLIENTI", "B", "BIANCHI");
  EXPECT_EQ(t->recNo(), 1000u);
  add(*t, "CLIENTI", "C", "BIANCHI");
  EXPECT_EQ(t->recNo(), 1101u);
  expectIndexMatchesScan(*t);
}

TEST(DbfTableTest, CommittedChangesAreSeenByAnotherOpening) {
  testing::TempDir dir;
  auto a = makeLock(dir);
  auto b = DbfTable::open(dir.file("lock.dbf"), {});
  b->setOrder("LOCK");
  add(*a, "IVA", "22", "ROSSI");
  EXPECT_TRUE(b->seek("IVA     22"));
  EXPECT_EQ(b->fieldGet("U").asString().substr(0, 5), "ROSSI");
  add(*b, "IVA", "10", "BIANCHI");
  a->setOrder("LOCK");
  EXPECT_EQ(walk(*a), (std::vector<uint32_t>{2, 1}));
  a->goTo(1);
  a->fieldPut("U", rt::Value::string("VERDI"));
  a->commit();
  b->goTo(1);
  EXPECT_EQ(b->fieldGet("U").asString().substr(0, 5), "VERDI");
  EXPECT_TRUE(a->lockFile());
  a->unlockFile();
  a->close();
  a->close();
  EXPECT_TRUE(a->eof());
  EXPECT_EQ(a->fieldGet("U").type(), rt::Type::Nil);
  EXPECT_FALSE(a->append());
}

TEST(DbfTableTest, TheHolderOfTheTableLockWritesAndAppendsWhileOthersWait) {
  testing::TempDir dir;
  auto a = makeLock(dir);
  auto b = DbfTable::open(dir.file("lock.dbf"), {});
  add(*a, "IVA", "22", "ROSSI");
  ASSERT_TRUE(a->lockFile());
  EXPECT_TRUE(a->lockFile());  // held already: no second lock of the same bytes
  // Inside the lock: rewrite a record, append and reuse a deleted one.
  a->goTo(1);
  a->fieldPut("U", rt::Value::string("VERDI"));
  a->commit();
  add(*a, "IVA", "10", "BIANCHI");
  a->goTo(2);
  ASSERT_TRUE(a->deleteRecord());
  add(*a, "IVA", "04", "NERI");
  // Another opening cannot take the table lock nor write a record meanwhile.
  EXPECT_FALSE(b->dbf().lockFile(false));
  a->unlockFile();
  // Released whole: no hole was left where the holder wrote.
  EXPECT_TRUE(b->dbf().lockFile(false));
  EXPECT_FALSE(a->dbf().lockFile(false));
  b->unlockFile();
  b->goTo(1);
  EXPECT_EQ(b->fieldGet("U").asString().substr(0, 5), "VERDI");
  expectIndexMatchesScan(*b);
}

TEST(DbfTableTest, WritesAreRefusedWhenATagCannotBeEvaluated) {
  // A structural index whose tag names a field that does not exist, and one whose keys
  // are longer than the tag's key length.
  struct Case {
    const char* expr;
    uint16_t keyLen;
    const char* why;
  } cases[] = {{"NOSUCH", 4, "NOSUCH"}, {"A+A", 6, "longer than the tag's"}};
  for (auto& c : cases) {
    testing::TempDir dir;
    createTable(dir.file("t.dbf"), {{"A", 'C', 4, 0}}, {});
    {
      auto f = rt::fileSystem().open(dir.file("t.cdx"), rt::OpenOptions::createNew());
      Cdx::create(*f, {{"BAD", c.expr, "", c.keyLen, false}});
      std::string s = dir.read("t.dbf");
      s[28] = 1;
      dir.write("t.dbf", s);
    }
    auto t = DbfTable::open(dir.file("t.dbf"), {});
    EXPECT_TRUE(t->readOnly()) << c.expr;
    EXPECT_NE(t->readOnlyReason().find(c.why), std::string::npos) << t->readOnlyReason();
    testing::ErrorCapture errors;
    EXPECT_FALSE(t->append());
    t->goTop();
    t->fieldPut("A", rt::Value::string("x"));
    ASSERT_FALSE(errors.errors.empty());
    EXPECT_EQ(errors.errors[0].subsystem, "DBF");
    EXPECT_NE(errors.errors[0].description.find("BAD"), std::string::npos);
    EXPECT_EQ(t->dbf().refreshCount(), 0u);
  }
}

TEST(DbfTableTest, DamagedOrIncompleteFilesDoNotOpen) {
  testing::TempDir dir;
  makeLock(dir)->close();
  std::string dbf = dir.read("lock.dbf"), cdx = dir.read("lock.cdx");
  struct Case {
    const char* what;
    std::string dbf, cdx;
  } cases[] = {{"table cut short", dbf.substr(0, 50), cdx},
               {"index cut short", dbf, cdx.substr(0, 700)},
               {"index empty", dbf, ""},
               {"table of garbage", std::string(300, 'x'), cdx}};
  for (auto& c : cases) {
    dir.write("lock.dbf", c.dbf);
    dir.write("lock.cdx", c.cdx);
    EXPECT_THROW(DbfTable::open(dir.file("lock.dbf"), {}), TableError) << c.what;
  }
  dir.write("lock.dbf", dbf);
  std::filesystem::remove(dir.file("lock.cdx"));
  EXPECT_THROW(DbfTable::open(dir.file("lock.dbf"), {}), TableError) << "index missing";
  EXPECT_THROW(DbfTable::open(dir.file("none.dbf"), {}), TableError) << "table missing";
  EXPECT_EQ(dir.read("lock.dbf"), dbf);  // nothing written by a failed opening
}

TEST(DbfTableTest, ValueErrorsAreReportedAndLoseNothing) {
  testing::TempDir dir;
  auto t = makeLock(dir);
  add(*t, "A", "1", "U");
  testing::ErrorCapture errors;
  t->fieldPut("Q", rt::Value::number(1e9));
  t->fieldPut("NOSUCH", rt::Value::integer(1));
  t->fieldGet("NOSUCH");
  EXPECT_EQ(errors.errors.size(), 3u);
  t->commit();
  t->goTo(1);
  EXPECT_EQ(t->fieldGet("Q").asNumber(), 0.0);
  EXPECT_EQ(t->fieldGet("F").asString().substr(0, 1), "A");
}

// A descending tag: kept in ascending byte order on disk (the flag at 502 of its header),
// navigated from its greatest key down, equal keys by falling record number, as other
// xBase programs walk it.
TEST(DbfTableTest, ADescendingTagIsNavigatedSeekedAndScopedInItsOwnOrder) {
  testing::TempDir dir;
  const std::string path = dir.file("names.dbf");
  createTable(path, {{"K", 'C', 3, 0}}, {{"KD", "K", ""}});
  uint32_t header = 0;
  {
    auto t = DbfTable::open(path, {});
    header = t->cdx()->tags()[0].header;
    for (const char* k : {"B", "A", "C", "B", "A", "BB"}) {
      ASSERT_TRUE(t->append());
      t->fieldPut("K", rt::Value::string(k));
    }
    t->goTo(3);
    ASSERT_TRUE(t->deleteRecord());  // C: passed over
    t->close();
  }
  {
    auto f = rt::fileSystem().open(dir.file("names.cdx"), rt::OpenOptions::readWrite());
    const uint8_t desc[2] = {1, 0};
    ASSERT_TRUE(f && f->writeAt(header + 502, desc, 2) == 2);
  }
  auto t = DbfTable::open(path, {});
  ASSERT_TRUE(t->cdx()->tags()[0].descending);
  ASSERT_TRUE(t->setOrder("KD"));
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{6, 4, 1, 5, 2}));
  // Backwards from the last: the reverse, and a step back from the first stays on it.
  t->goTo(2);
  std::vector<uint32_t> back{2};
  for (int i = 0; i < 6; ++i) {
    t->skip(-1);
    back.push_back(t->recNo());
  }
  EXPECT_EQ(back, (std::vector<uint32_t>{2, 5, 1, 4, 6, 6, 6}));
  struct Seek {
    const char* key;
    uint32_t rec;  // 0: not found, at end-of-file
  } seeks[] = {{"B", 6}, {"B  ", 4}, {"BB", 6}, {"A", 5}, {"", 6}, {"C", 0}, {"D", 0}, {"0", 0}};
  for (const Seek& c : seeks) {
    EXPECT_EQ(t->seek(c.key), c.rec != 0) << c.key;
    EXPECT_EQ(t->eof() ? 0u : t->recNo(), c.rec) << c.key;
  }
  EXPECT_TRUE(t->seek("B  "));
  t->skip(1);
  EXPECT_EQ(t->recNo(), 1u);
  // Scopes: the top is the greater bound.
  struct Scope {
    const char* top;
    const char* bottom;
    std::vector<uint32_t> recs;
  } scopes[] = {{"B", "B", {6, 4, 1}}, {"B  ", "A", {4, 1, 5, 2}}, {"C", "B", {6, 4, 1}},
                {"A", "B", {}},        {"", "B", {6, 4, 1}},       {"A", "", {5, 2}}};
  for (const Scope& c : scopes) {
    t->orderScope(0, c.top);
    t->orderScope(1, c.bottom);
    EXPECT_EQ(walk(*t), c.recs) << c.top << ".." << c.bottom;
  }
}

// Openings are announced to other programs: a shared one keeps an exclusive one out, an
// exclusive one (ours, or another program's) every other.
TEST(DbfTableTest, AnExclusiveOpeningKeepsEveryOtherOut) {
  testing::TempDir dir;
  makeLock(dir)->close();
  const std::string path = dir.file("lock.dbf");
  auto busy = [](const std::function<void()>& open, const char* why) {
    try {
      open();
      ADD_FAILURE() << "opened, expected refused: " << why;
    } catch (const TableError& e) {
      EXPECT_EQ(e.kind(), FailureKind::Busy) << why;
      EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos)
          << why << ": " << e.what();
    }
  };
  {
    auto shared = DbfTable::open(path, {});
    auto reader = DbfTable::open(path, {.readOnly = true});  // shared openings go together
    busy([&] { DbfTable::openExclusive(path); }, "exclusive while shared");
    busy([&] { DbfTable::openTableFile(path); }, "the table file while shared");
    EXPECT_FALSE(shared->failed());
  }
  {
    auto alone = DbfTable::openExclusive(path);
    EXPECT_FALSE(alone->readOnly());
    busy([&] { DbfTable::open(path, {}); }, "shared while exclusive");
    busy([&] { DbfTable::open(path, {.readOnly = true}); }, "read-only while exclusive");
    busy([&] { DbfTable::openExclusive(path); }, "exclusive while exclusive");
    add(*alone, "T", "1", "U");
    EXPECT_FALSE(alone->failed());
  }
  {
    // Another program's exclusive opening of the table file alone.
    rt::OpenOptions o = rt::OpenOptions::readWrite();
    o.share = rt::Share::Exclusive;
    o.shareLock = true;
    auto other = rt::fileSystem().open(path, o);
    ASSERT_TRUE(other);
    busy([&] { DbfTable::open(path, {.readOnly = true}); }, "read-only while another program's");
  }
  auto again = DbfTable::open(path, {.readOnly = true});
  EXPECT_EQ(walk(*again).size(), 1u);
}

TEST(DbfTableTest, TheCheckFindsEveryDisagreementOfIndexAndRecords) {
  testing::TempDir dir;
  auto t = makeLock(dir);
  for (int i = 0; i < 5; ++i)
    add(*t, "T", std::to_string(i), "U", i == 4 ? "X" : " ");
  CheckReport ok = checkTable(*t);
  EXPECT_TRUE(ok.ok()) << ok.faults.front();
  EXPECT_EQ(ok.records, 5u);
  ASSERT_EQ(ok.tags.size(), 2u);
  EXPECT_EQ(ok.tags[0].keys + ok.tags[1].keys, 5u + 1u);
  // A record flagged deleted keeps its keys, as in every xBase program: no fault.
  std::vector<uint8_t> r;
  ASSERT_TRUE(t->dbf().readRecord(5, r));
  r[0] = '*';
  ASSERT_TRUE(t->dbf().writeRecord(5, r.data()));
  CheckReport kept = checkTable(*t);
  EXPECT_TRUE(kept.ok()) << kept.faults.front();
  EXPECT_EQ(kept.deleted, 1u);
  // Changes behind the index's back: a field rewritten, of a live and of a deleted record,
  // a key removed, of a live and of a deleted record, a key for a record beyond the table.
  ASSERT_TRUE(t->dbf().readRecord(1, r));
  r[1] = 'Z';
  ASSERT_TRUE(t->dbf().writeRecord(1, r.data()));
  ASSERT_TRUE(t->dbf().readRecord(2, r));
  r[0] = '*';
  r[1] = 'Y';
  ASSERT_TRUE(t->dbf().writeRecord(2, r.data()));
  int lock = t->cdx()->findTag("LOCK");
  ASSERT_TRUE(t->dbf().readRecord(3, r));
  std::string key3 = *t->keyOf(lock, r, 3);
  ASSERT_TRUE(t->dbf().readRecord(4, r));
  std::string key4 = *t->keyOf(lock, r, 4);
  r[0] = '*';
  ASSERT_TRUE(t->dbf().writeRecord(4, r.data()));
  t->cdx()->beginWrite();
  EXPECT_TRUE(t->cdx()->remove(lock, key3, 3));
  EXPECT_TRUE(t->cdx()->remove(lock, key4, 4));
  t->cdx()->insert(lock, key3, 99);
  t->cdx()->end();
  CheckReport bad = checkTable(*t);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.deleted, 3u);
  std::string all;
  for (auto& f : bad.faults)
    all += f + "\n";
  for (const char* want : {"tag LOCK: record 1 has key", "tag LOCK: deleted record 2 has key",
                           "tag LOCK: record 3 has no key", "tag LOCK: deleted record 4 has no key",
                           "names record 99, beyond"})
    EXPECT_NE(all.find(want), std::string::npos) << want << " in\n" << all;
  EXPECT_EQ(all.find("record 5"), std::string::npos) << all;
}

TEST(DbfTableFixtureTest, RoomsTagsWithForClauses) {
  testing::TempDir dir;
  // A writable copy: opening must not change the files.
  for (auto* n : {"rooms.dbf", "rooms.cdx"})
    std::filesystem::copy_file(fixture(std::string("rooms/") + n), dir.file(n));
  auto t = DbfTable::open(dir.file("rooms.dbf"), {});
  EXPECT_EQ(t->text(), "ROOMS");
  EXPECT_FALSE(t->readOnly()) << t->readOnlyReason();
  struct Case {
    const char* tag;
    size_t count;
  } cases[] = {{"AUDIO", 13}, {"facility", 42}, {"Film", 6}, {"MAIN", 21}, {"ROOMNAME", 42}};
  for (auto& c : cases) {
    ASSERT_TRUE(t->setOrder(c.tag));
    EXPECT_EQ(walk(*t).size(), c.count) << c.tag;
  }
  t->setOrder("ROOMNAME");
  t->goTop();
  EXPECT_EQ(t->recNo(), 42u);
  ASSERT_TRUE(t->append());
  t->fieldPut("ROOMNAME", rt::Value::string("Zeta"));
  t->fieldPut("FACILITY", rt::Value::string("film"));
  t->commit();
  t->setOrder("FILM");
  EXPECT_EQ(walk(*t).size(), 7u);
  expectIndexMatchesScan(*t);
}

}  // namespace
}  // namespace px::table::dbf

namespace px::table::dbf {
namespace {

// A file system that, once, runs another process's work between the first and the second
// operation on a file of the given name opened through it: an interleaving replayed.
class Interleave final : public rt::FileSystem {
 public:
  Interleave(std::string suffix, std::function<void()> between)
      : suffix_(std::move(suffix)), between_(std::move(between)) {
    rt::setFileSystem(this);
  }
  ~Interleave() override { rt::setFileSystem(nullptr); }
  bool ran() const { return ran_; }

  std::unique_ptr<rt::File> open(const std::string& path, const rt::OpenOptions& o) override {
    auto f = inner_.open(path, o);
    if (!f || ran_ || path.size() < suffix_.size() ||
        path.compare(path.size() - suffix_.size(), suffix_.size(), suffix_) != 0)
      return f;
    return std::make_unique<Hooked>(*this, std::move(f));
  }
  bool exists(const std::string& p) override { return inner_.exists(p); }
  bool copy(const std::string& a, const std::string& b) override { return inner_.copy(a, b); }
  bool rename(const std::string& a, const std::string& b) override { return inner_.rename(a, b); }
  bool remove(const std::string& p) override { return inner_.remove(p); }
  bool makeDirectory(const std::string& p) override { return inner_.makeDirectory(p); }
  bool isDirectory(const std::string& p) override { return inner_.isDirectory(p); }

 private:
  class Hooked final : public rt::File {
   public:
    Hooked(Interleave& o, std::unique_ptr<rt::File> f) : o_(o), f_(std::move(f)) {}
    int64_t size() override { return step(), f_->size(); }
    int64_t seekEnd() override { return step(), f_->seekEnd(); }
    bool seek(int64_t x) override { return step(), f_->seek(x); }
    size_t read(void* d, size_t n) override { return step(), f_->read(d, n); }
    size_t write(const void* d, size_t n) override { return step(), f_->write(d, n); }
    size_t readAt(int64_t x, void* d, size_t n) override { return step(), f_->readAt(x, d, n); }
    size_t writeAt(int64_t x, const void* d, size_t n) override {
      return step(), f_->writeAt(x, d, n);
    }
    bool truncate(int64_t s) override { return step(), f_->truncate(s); }
    bool flush() override { return f_->flush(); }
    bool lock(uint64_t x, uint64_t l, bool e, bool w) override { return f_->lock(x, l, e, w); }
    bool unlock(uint64_t x, uint64_t l) override { return f_->unlock(x, l); }

   private:
    // After the first reading operation and before the second: the other process.
    void step() {
      if (++calls_ != 2 || o_.ran_) return;
      o_.ran_ = true;
      rt::setFileSystem(nullptr);
      o_.between_();
      rt::setFileSystem(&o_);
    }
    Interleave& o_;
    std::unique_ptr<rt::File> f_;
    int calls_ = 0;
  };
  rt::FileSystem& inner_ = rt::platformFileSystem();
  std::string suffix_;
  std::function<void()> between_;
  bool ran_ = false;
};

TEST(DbfTableRaceTest, AnAppendBetweenTheReadsOfAnOpenDoesNotLookLikeDamage) {
  testing::TempDir dir;
  {
    // More than the opening's first read of the table file holds: its size is asked apart.
    auto t0 = makeLock(dir);
    for (int i = 0; i < 100; ++i)
      add(*t0, "PREFILL", std::to_string(i), "NERI");
  }
  setLockWaitMilliseconds(20);
  auto other = DbfTable::open(dir.file("lock.dbf"), {});
  for (const char* file : {"lock.dbf", "lock.cdx"}) {
    SCOPED_TRACE(file);
    int appended = 0;
    std::unique_ptr<DbfTable> t;
    {
      Interleave race(file, [&] {
        // Another workstation appends an entry (an index page split included, by now).
        for (int i = 0; i < 40; ++i) {
          if (!other->append()) continue;  // held off by the index lock: said so
          other->fieldPut("F", rt::Value::string("ARTICOLI"));
          other->fieldPut("N", rt::Value::string(rt::padLeft(std::to_string(appended + 1), 10)));
          other->fieldPut("U", rt::Value::string("BIANCHI"));
          other->commit();
          if (!other->failed()) ++appended;
        }
      });
      // The opening reads each file once; its first seek reads them again.
      t = DbfTable::open(dir.file("lock.dbf"), {});
      t->setOrder("LOCK");
      t->seek("ARTICOLI");
      EXPECT_TRUE(race.ran());
    }
    EXPECT_FALSE(t->failed()) << t->failure().reason;
    // The appends are seen, or were held off by the index lock (and said so).
    EXPECT_TRUE(appended == 40 || other->failure().kind == FailureKind::Busy)
        << other->failure().reason;
    other->clearFailure();
    expectIndexMatchesScan(*t);
  }
  setLockWaitMilliseconds(10000);
}

TEST(DbfTableRaceTest, ALockHeldElsewhereIsABoundedRefusal) {
  testing::TempDir dir;
  auto t = makeLock(dir);
  add(*t, "IVA", "22", "ROSSI");
  t->close();
  setLockWaitMilliseconds(50);
  struct Case {
    const char* file;
    uint64_t offset, length;
    const char* what;
  } cases[] = {{"lock.dbf", 0x7FFFFFFE, 1, "the header lock"},
               {"lock.dbf", 0x40000000, 0x3FFFFFFE, "the whole-table lock"},
               {"lock.cdx", 0x7FFFFFFE, 1, "the index lock"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto held = rt::platformFileSystem().open(dir.file(c.file), rt::OpenOptions::readWrite());
    ASSERT_TRUE(held->lock(c.offset, c.length, true, false));
    std::unique_ptr<DbfTable> u;
    try {
      u = DbfTable::open(dir.file("lock.dbf"), {});
    } catch (const TableError& e) {
      // The index is opened under its lock: held elsewhere, the opening is refused in time.
      EXPECT_EQ(e.kind(), FailureKind::Busy) << e.what();
      EXPECT_STREQ(c.file, "lock.cdx");
      held->unlock(c.offset, c.length);
      u = DbfTable::open(dir.file("lock.dbf"), {});
      ASSERT_TRUE(held->lock(c.offset, c.length, true, false));
    }
    bool appended = u->append();
    if (appended) {
      u->fieldPut("U", rt::Value::string("BIANCHI"));
      u->commit();
    }
    bool locked = u->lockFile();
    if (locked) u->unlockFile();
    // Whichever lock is held, something is refused in time, and says it was busy.
    EXPECT_TRUE(!appended || u->failed() || !locked);
    ASSERT_TRUE(u->failed());
    EXPECT_EQ(u->failure().kind, FailureKind::Busy) << u->failure().reason;
    u->close();
    held.reset();
    auto check = DbfTable::open(dir.file("lock.dbf"), {.readOnly = true});
    expectIndexMatchesScan(*check);  // nothing half-appended
    EXPECT_EQ(walk(*check), std::vector<uint32_t>{1});
  }
  setLockWaitMilliseconds(10000);
}

}  // namespace
}  // namespace px::table::dbf
