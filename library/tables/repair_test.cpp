// The driver's repair over the tables of a data directory, damaged in the ways a crash,
// a bad copy or another program leave them.
#include "platform/table/dbf/repair.h"

#include <gtest/gtest.h>

#include <map>

#include "library/tables/datadir.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/check.h"
#include "tests/support/tempdir.h"

namespace px::table::dbf {
namespace {

using Records = std::map<uint32_t, std::vector<uint8_t>>;

// Maps each record number to its bytes, keeping only the live records: those whose first byte, the
// deletion flag, is a blank. The table is opened read-only, and the loop reads up to
// refreshCount(), the count the header holds at the time of the call.
Records liveRecords(const std::string& path) {
  auto t = DbfTable::open(path, {.readOnly = true});
  Records out;
  std::vector<uint8_t> rec;
  for (uint32_t i = 1; i <= t->dbf().refreshCount(); ++i)
    if (t->dbf().readRecord(i, rec) && rec[0] == ' ') out[i] = rec;
  return out;
}

// Writes raw bytes at a file offset, bypassing the table layer, so that the damage lands exactly
// where it is aimed.
void writeBytes(const std::string& path, int64_t off, const std::vector<uint8_t>& bytes) {
  auto f = rt::fileSystem().open(path, rt::OpenOptions::readWrite());
  ASSERT_TRUE(f);
  ASSERT_EQ(f->writeAt(off, bytes.data(), bytes.size()), bytes.size());
}

// One way of damaging a table, together with what the repair is then expected to report about it.
struct Damage {
  const char* name;
  const char* table;
  // Damages the table (its .dbf or its .cdx).
  void (*apply)(const std::string& dbf, const std::string& cdx);
  bool opensDamaged;  // the damaged table still opens (else its header refuses it)
  size_t removed;     // live records the repair marks deleted
  int countShift;     // the header's count minus the records the file holds
};

const Damage kDamages[] = {
    {"a leaf page overwritten with garbage", "articoli",
     [](const std::string& dbf, const std::string& cdx) {
       auto t = DbfTable::open(dbf, {.readOnly = true});
       const TagInfo& tag = t->cdx()->tags()[0];
       // Fills the first tag's root page with a byte pattern, so the index no longer describes the
       // records while the .dbf itself stays intact.
       writeBytes(cdx, tag.root, std::vector<uint8_t>(kPage, 0xA5));
     },
     true, 0, 0},
    {"a record rewritten without its keys", "anagrafi",
     [](const std::string& dbf, const std::string&) {
       auto t = DbfTable::open(dbf, {});
       std::vector<uint8_t> rec;
       ASSERT_TRUE(t->dbf().readRecord(1, rec));
       for (const Field& f : t->dbf().fields())
         if (f.type == 'C') std::fill_n(rec.begin() + f.offset, f.length, 'Z');
       // Both the rewrite and the append go through dbf() rather than the table, so the index's
       // keys no longer match the records. Neither record is blank, so the repair deletes nothing
       // (removed 0).
       ASSERT_TRUE(t->dbf().writeRecord(1, rec.data()));
       ASSERT_NE(t->dbf().appendRecord(rec.data()), 0u);
       t->dbf().releaseRecord();
     },
     true, 0, 0},
    {"a record count larger than the file", "iva",
     [](const std::string& dbf, const std::string&) {
       auto t = DbfTable::open(dbf, {.readOnly = true});
       uint32_t n = t->dbf().recordCount() + 3;
       // Bytes 4 to 7 of the header hold the record count, low byte first. If the file holds 5
       // records, n is 8 and the bytes written are 8, 0, 0, 0.
       writeBytes(dbf, 4, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
     },
     false, 0, 3},
    {"a record count smaller than the file", "tsconti",
     [](const std::string& dbf, const std::string&) {
       auto t = DbfTable::open(dbf, {.readOnly = true});
       // Three fewer than the file holds, so the header count falls short of the file's size and
       // the opening refuses the table.
       uint32_t n = t->dbf().recordCount() - 3;
       writeBytes(dbf, 4, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
     },
     false, 0, -3},
    {"a blank live entry of the lock register", "lock",
     [](const std::string& dbf, const std::string&) {
       auto t = DbfTable::open(dbf, {});
       // A blank record appended as a live entry: the repair marks it deleted, hence removed 1.
       ASSERT_NE(t->dbf().appendRecord(t->dbf().blankRecord().data()), 0u);
       t->dbf().releaseRecord();
     },
     true, 1, 0},
};

TEST(RepairTest, DamagedTablesAreSoundAfterTheRepairWithEveryLiveRecordKept) {
  for (const Damage& c : kDamages) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    tables::createDataDirectory(dir.path(), true);
    const std::string dbf = dir.file(std::string(c.table) + ".dbf");
    const std::string cdx = dir.file(std::string(c.table) + ".cdx");
    c.apply(dbf, cdx);
    Records want;
    // A damaged table that still opens must first fail the check. Its live records are saved for
    // the comparison after the repair.
    if (c.opensDamaged) {
      auto before = DbfTable::open(dbf, {.readOnly = true});
      EXPECT_FALSE(checkTable(*before).ok());
      want = liveRecords(dbf);
      // Open elsewhere: the repair is refused, and leaves the table as it was.
      RepairReport refused = repairTable(dbf);
      EXPECT_EQ(refused.failure.kind, FailureKind::Busy);
      EXPECT_NE(refused.failure.reason.find("in use by another program"), std::string::npos)
          << refused.failure.reason;
      EXPECT_EQ(liveRecords(dbf), want);
      EXPECT_FALSE(checkTable(*before).ok());
    } else {
      // A header whose count disagrees with the file's size makes the opening throw, so the live
      // records cannot be read beforehand.
      EXPECT_THROW(DbfTable::open(dbf, {.readOnly = true}), TableError);
    }

    RepairReport r = repairTable(dbf);
    ASSERT_TRUE(r.ok()) << r.failure.reason;
    EXPECT_EQ(r.blankDeleted, c.removed);
    // The count is fixed exactly when the damage shifted it; here that is iva and tsconti.
    EXPECT_EQ(r.countFixed, c.countShift != 0);
    ASSERT_FALSE(r.tags.empty());
    // After a successful repair no "<cdx>.rebuild" file may remain beside the index.
    EXPECT_FALSE(rt::fileSystem().exists(cdx + ".rebuild"));

    auto after = DbfTable::open(dbf, {.readOnly = true});
    CheckReport check = checkTable(*after);
    EXPECT_TRUE(check.ok()) << (check.faults.empty() ? "" : check.faults[0]);
    // Each tag's key count in the repair report must match what the check counts in the repaired
    // index.
    for (const auto& tag : r.tags)
      for (const auto& k : check.tags)
        if (k.name == tag.name) {
          EXPECT_EQ(k.keys, tag.keys) << tag.name;
        }
    Records got = liveRecords(dbf);
    if (c.opensDamaged) {
      // The repair may only delete the blank entries; every other live record must keep its number
      // and its bytes. For lock, want has one more record than got.
      EXPECT_EQ(got.size() + c.removed, want.size());
      for (const auto& [rec, bytes] : got)
        EXPECT_EQ(want[rec], bytes) << "record " << rec;
    } else {
      // The report's old count minus the records found gives the shift: +3 for iva, -3 for
      // tsconti.
      EXPECT_EQ(int64_t(r.countWas) - int64_t(r.records), c.countShift);
      EXPECT_EQ(got.size(), r.records);
    }
  }
}

// An append left half done by a process that died: its update mark is set, its record
// added and counted, its keys not written. The repair, and the next opening, delete the
// record again and rebuild the index; the opening says so to the repair notice.
TEST(RepairTest, AnAppendLeftInterruptedIsUndoneByTheRepairAndByTheNextOpening) {
  // Runs the same interrupted append twice: once undone by repairTable, once by the opening that
  // follows it.
  for (bool byRepair : {true, false}) {
    SCOPED_TRACE(byRepair ? "pxdata repair" : "the next opening");
    testing::TempDir dir;
    tables::createDataDirectory(dir.path(), true);
    const std::string dbf = dir.file("lock.dbf");
    const Records want = liveRecords(dbf);
    uint32_t rec = 0;
    {
      auto t = DbfTable::open(dbf, {});
      Dbf& d = t->dbf();
      Dbf::Slot slot;
      // Takes the steps of an append in order: the header lock, the index's write, the update mark
      // naming the slot and the count before it, then the record itself. abandon() then leaves the
      // mark set with no keys written.
      ASSERT_TRUE(d.lockHeader());
      t->cdx()->beginWrite();
      ASSERT_TRUE(d.findSlot(false, slot));
      t->cdx()->markUpdate(UpdateKind::Append, slot.rec, slot.countBefore);
      std::vector<uint8_t> r = d.blankRecord();
      std::fill(r.begin() + 1, r.end(), 'Q');
      ASSERT_TRUE(d.fillSlot(slot, r.data()));
      t->cdx()->abandon();  // the process dies here
      d.releaseRecord();
      d.unlockHeader();
      rec = slot.rec;
    }
    std::vector<std::string> notices;
    // Collects every repair notice, so the test can tell whether the opening undid the append
    // itself.
    setRepairNotice([&](const std::string& table, const std::string& what) {
      notices.push_back(table + ": " + what);
    });
    if (byRepair) {
      RepairReport r = repairTable(dbf);
      ASSERT_TRUE(r.ok()) << r.failure.reason;
      // The repair's report must name the record it undid.
      EXPECT_NE(r.undone.find("record " + std::to_string(rec)), std::string::npos) << r.undone;
    }
    auto t = DbfTable::open(dbf, {.readOnly = true});
    setRepairNotice({});
    // The opening sends a notice only when it finds the append still pending, that is, only when
    // the repair has not already undone it.
    EXPECT_EQ(notices.size(), byRepair ? 0u : 1u);
    if (!byRepair && !notices.empty()) {
      EXPECT_NE(notices[0].find("LOCK: record " + std::to_string(rec)), std::string::npos)
          << notices[0];
    }
    CheckReport check = checkTable(*t);
    EXPECT_TRUE(check.ok()) << (check.faults.empty() ? "" : check.faults[0]);
    // Once the append is undone, the live records must equal those from before it, the Q record
    // gone.
    EXPECT_EQ(liveRecords(dbf), want);
  }
}

TEST(RepairTest, ASoundTableStaysAsItWas) {
  testing::TempDir dir;
  tables::createDataDirectory(dir.path(), true);
  const std::string dbf = dir.file("tsconti.dbf");
  Records want = liveRecords(dbf);
  RepairReport r = repairTable(dbf);
  ASSERT_TRUE(r.ok()) << r.failure.reason;
  EXPECT_FALSE(r.countFixed);
  EXPECT_EQ(r.records, want.size());
  // A repair of a sound table still rebuilds the index and reports one entry per tag; TSCONTI has
  // five.
  EXPECT_EQ(r.tags.size(), 5u);
  EXPECT_EQ(liveRecords(dbf), want);
  auto t = DbfTable::open(dbf, {.readOnly = true});
  EXPECT_TRUE(checkTable(*t).ok());
  // The rebuilt ART order must still seek to an existing key.
  ASSERT_TRUE(t->setOrder("ART"));
  EXPECT_TRUE(t->seek("CC001"));
}

TEST(RepairTest, RefusesWhileAnotherHandleHoldsALock) {
  const int wait = lockWaitMilliseconds();
  // A 50 ms lock wait makes each refused repair return quickly; the old wait is put back at the
  // end.
  setLockWaitMilliseconds(50);
  testing::TempDir dir;
  tables::createDataDirectory(dir.path(), true);
  const std::string dbf = dir.file("articoli.dbf");
  Records want = liveRecords(dbf);
  // A program that holds the locks without announcing its opening: handles of the files
  // alone, with the whole-table lock, then the index's lock of an update in progress.
  auto table = rt::fileSystem().open(dbf, rt::OpenOptions::readWrite());
  auto index = rt::fileSystem().open(dir.file("articoli.cdx"), rt::OpenOptions::readWrite());
  ASSERT_TRUE(table && index);
  // Raw handles of the files, taking the whole-table lock range exclusively, with no opening
  // announced.
  ASSERT_TRUE(table->lock(0x40000000, 0x3FFFFFFE, true, false));
  RepairReport r = repairTable(dbf);
  EXPECT_EQ(r.failure.kind, FailureKind::Busy);
  EXPECT_NE(r.failure.reason.find("in use"), std::string::npos) << r.failure.reason;
  EXPECT_NE(r.failure.reason.find("articoli.dbf"), std::string::npos) << r.failure.reason;
  table->unlock(0x40000000, 0x3FFFFFFE);
  // With the table lock released, the index's update lock alone is enough to make the repair
  // refuse.
  ASSERT_TRUE(index->lock(kLockByte, 1, true, false));
  r = repairTable(dbf);
  EXPECT_EQ(r.failure.kind, FailureKind::Busy) << r.failure.reason;
  index->unlock(kLockByte, 1);
  table.reset();
  index.reset();
  // Our own opening, shared, even without a lock held: "in use by another program".
  {
    // An opening by this same program, holding no lock, still counts as "in use by another
    // program".
    auto other = DbfTable::open(dbf, {});
    r = repairTable(dbf);
    EXPECT_EQ(r.failure.kind, FailureKind::Busy) << r.failure.reason;
    EXPECT_NE(r.failure.reason.find("in use by another program"), std::string::npos)
        << r.failure.reason;
  }
  EXPECT_EQ(liveRecords(dbf), want);
  // With every handle gone, the repair succeeds, and the records above were left untouched by the
  // refusals.
  EXPECT_TRUE(repairTable(dbf).ok());
  // A table that does not exist fails as NotFound rather than as Busy.
  EXPECT_EQ(repairTable(dir.file("nothere.dbf")).failure.kind, FailureKind::NotFound);
  setLockWaitMilliseconds(wait);
}

}  // namespace
}  // namespace px::table::dbf
