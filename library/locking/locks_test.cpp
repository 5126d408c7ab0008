/*
 * Tests bRec, uRec, bmRec, bFile, uFile and acLock against in-memory LOCK and CONOP tables that
 * are registered under those class names, so the library's own opens reach them. The fixture
 * builds LOCK with the layout's controlling order and CONOP with three connected operators. It
 * installs a clock that steps one second per reading and captures the notices' log and warn
 * callbacks into vectors. Tests read the LOCK rows, their deleted flags and the counters of opens,
 * closes, file locks and commits. They inject failures through failOn and failDeletes, and use the
 * onOperation hooks to act as another workstation between polls. TearDown restores the clock and
 * the notices and unregisters both classes.
 */
#include "library/locking/locks.h"

#include <gtest/gtest.h>

#include "library/frame/settings.h"
#include "library/locking/notices.h"
#include "library/locking/register.h"
#include "library/tables/layouts.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/numtext.h"
#include "tests/support/clock.h"
#include "tests/support/memory_table.h"
#include "tests/support/tempdir.h"

// The default wait that a limit of 0 falls back on; SetUp makes it 1, so a zero wait still allows
// one held poll unless a test resets it.
extern "C" int32_t nTimL;

namespace px::locking {
namespace {

using rt::Value;
using testing::MemoryTable;
using testing::MemoryTableData;

// Builds an empty LOCK with every field of the layout: D fields start as empty dates and the rest
// as blanks of the field's length, so rows added later have one shape.
std::shared_ptr<MemoryTableData> lockTable() {
  auto d = std::make_shared<MemoryTableData>();
  d->name = "LOCK";
  const tables::TableLayout& l = tables::layoutOf("LOCK");
  for (const auto& f : l.fields)
    d->addField(f.name,
                f.type == 'D' ? Value::date({}) : Value::string(std::string(f.length, ' ')));
  // The controlling order LEFT(F,8)+N+U: each segment's field cut or padded to its width.
  d->addOrder("LOCK", [&tag = l.tag("LOCK")](const MemoryTableData::Row& r) {
    std::string key;
    for (const tables::KeySegment& s : tag.segments)
      key += rt::padRight(r.at(s.field).asString(), s.width);
    return key;
  });
  return d;
}

// Each name is padded to the width of OP, as in a real CONOP; no row is deleted, so every listed
// name counts as connected.
std::shared_ptr<MemoryTableData> conopTable(std::vector<std::string> ops) {
  auto d = std::make_shared<MemoryTableData>();
  d->name = "CONOP";
  const size_t width = tables::layoutOf("CONOP").width("OP");
  d->addField("OP", Value::string(std::string(width, ' ')));
  for (auto& op : ops)
    d->addRow({{"OP", Value::string(rt::padRight(op, width))}});
  return d;
}

// Records 1..records with CODICE right-aligned in 4 characters (record 25 holds "  25"); the
// CODICE order gives bmRec an order to walk.
std::shared_ptr<MemoryTableData> businessTable(const std::string& name, int records) {
  auto d = std::make_shared<MemoryTableData>();
  d->name = name;
  d->addField("CODICE", Value::string("    "));
  d->addOrder("CODICE", [](const MemoryTableData::Row& r) { return r.at("CODICE").asString(); });
  for (int i = 1; i <= records; ++i)
    d->addRow({{"CODICE", Value::string(rt::padLeft(std::to_string(i), 4))}});
  return d;
}

class LocksTest : public ::testing::Test {
 protected:
  // The memory classes must be registered before any call opens LOCK or CONOP; the settings are
  // reset so no earlier test's operator or directory leaks in.
  void SetUp() override {
    lock_ = lockTable();
    conop_ = conopTable({"ROSSI", "BIANCHI", "MARIOROSSI"});
    testing::registerMemoryClass("LOCK", lock_);
    testing::registerMemoryClass("CONOP", conop_);
    frame::settings() = frame::StdSettings{};
    frame::settings().cUtente = "ROSSI";
    frame::settings().cDirDati = dir_.path();
    // Contention lines show the entry's date in this format, which kWhen assumes.
    ASSERT_TRUE(rt::parseDateFormat("dd/mm/yyyy", rt::dateFormat()));
    // Stored as "kind|text", so contention lines start "l|" and failures "e|".
    notices().log = [this](std::string_view k, std::string_view t) {
      logs_.push_back(std::string(k) + "|" + std::string(t));
    };
    notices().warn = [this](std::string_view t) { warnings_.emplace_back(t); };
    nTimL = 1;
    // A clock that goes one second on at each reading: a wait of n seconds is n held polls.
    savedClock_ = &rt::setClock(clock_);
  }
  // Undoes SetUp so later tests get the saved clock and notices and no memory table under LOCK or
  // CONOP.
  void TearDown() override {
    rt::setClock(*savedClock_);
    notices() = saved_;
    table::unregisterClass("LOCK");
    table::unregisterClass("CONOP");
  }

  // An entry written by another workstation.
  void entry(const std::string& f, const std::string& n, const std::string& u,
             const std::string& l = " ") {
    // Appended straight into the data, bypassing bRec; a blank L with a record text is a record
    // entry, and L "0" with an empty N is a file-lock entry. The fixed DATA and ORA make
    // contention lines end with kWhen.
    lock_->addRow({{"F", Value::string(f)},
                   {"N", Value::string(n)},
                   {"U", Value::string(u)},
                   {"L", Value::string(l)},
                   {"DATA", Value::date(rt::Date::fromYmd(2014, 7, 27))},
                   {"ORA", Value::string("13:15:14")}});
  }
  // Deleted rows stay in rows with their flag set, so this counts only the unflagged ones.
  int liveEntries() const {
    int n = 0;
    for (bool d : lock_->deleted)
      n += d ? 0 : 1;
    return n;
  }
  // Physical order (order of appending), not the controlling order, so tests see both which
  // entries survived and in which order they were written.
  std::vector<std::string> liveRecordTexts() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < lock_->rows.size(); ++i)
      if (!lock_->deleted[i]) out.push_back(lock_->rows[i].at("N").asString());
    return out;
  }

  // Serves as cDirDati; acLock looks there for lock.cdx.
  testing::TempDir dir_;
  // Taken at construction, before SetUp replaces log and warn.
  Notices saved_ = notices();
  testing::SteppingClock clock_;
  rt::Clock* savedClock_ = nullptr;
  std::shared_ptr<MemoryTableData> lock_, conop_;
  std::vector<std::string> logs_, warnings_;
};

// The "(date-time)" suffix that a contention line takes from the DATA and ORA written by entry().
const std::string kWhen = "(27/07/2014-13:15:14)";

TEST_F(LocksTest, AFreeRecordGetsAnEntryThatURecGivesBack) {
  auto clienti = businessTable("CLIENTI", 30);
  MemoryTable t(clienti);
  // Record 25 is written as text right-aligned in 10 characters, and DATA comes from the same
  // stepping clock.
  EXPECT_EQ(bRec(t, 25, 0, "nota"), "");
  ASSERT_EQ(liveEntries(), 1);
  const auto& e = lock_->rows[0];
  EXPECT_EQ(e.at("F").asString(), "CLIENTI");
  EXPECT_EQ(e.at("N").asString(), "        25");
  EXPECT_EQ(e.at("U").asString(), "ROSSI");
  EXPECT_EQ(e.at("DATA").asDate(), clock_.date());
  EXPECT_EQ(e.at("ORA").asString().size(), 8u);
  EXPECT_TRUE(logs_.empty());
  // fileLocks counts locks of the LOCK table taken; fileLocked tells whether one is still held.
  EXPECT_EQ(lock_->fileLocks, 1);  // the grant was made under the lock table's lock
  EXPECT_FALSE(lock_->fileLocked);
  // Every open of LOCK and CONOP made by bRec is matched by a close.
  EXPECT_EQ(lock_->opens, lock_->closes);
  EXPECT_EQ(conop_->opens, conop_->closes);
  EXPECT_TRUE(uRec(t, 25));
  EXPECT_EQ(liveEntries(), 0);
  EXPECT_EQ(lock_->fileLocks, 2);  // so was the delete
  EXPECT_EQ(lock_->commits, 1);    // URec leaves the delete to the close
  EXPECT_TRUE(warnings_.empty());
}

// Own entries are not holders: each bRec adds one more entry, and each uRec removes one of them.
TEST_F(LocksTest, OwnEntriesDoNotBlockAndOtherRecordsDoNot) {
  MemoryTable t(businessTable("CLIENTI", 30));
  // Record 24 of another operator does not touch record 25.
  entry("CLIENTI", "        24", "BIANCHI");
  EXPECT_EQ(bRec(t, 25, 0, ""), "");
  EXPECT_EQ(bRec(t, 25, 0, ""), "");  // a second own entry
  EXPECT_EQ(liveEntries(), 3);
  uRec(t, 25);
  EXPECT_EQ(liveEntries(), 2);
  uRec(t, 25);
  EXPECT_EQ(liveEntries(), 1);
  uRec(t, 25);  // none left: nothing happens
  EXPECT_EQ(liveEntries(), 1);
  EXPECT_TRUE(warnings_.empty());
}

// The record poll reaches the record's entries from the range's first entry when that is
// one of them, and by a seek when it lies before them; wherever they lie, the same holder.
TEST_F(LocksTest, ThePollFindsTheRecordsEntriesWhereverTheyLieInItsTable) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> entries;  // record text, operator
    const char* holder;
  };
  // Keys compare as padded text, so "         3" and "       250" both sort before "        25"
  // and the poll must seek past them; 300 records make 250 a valid record. Own entries are
  // skipped, so the first foreign entry of record 25 is the holder.
  const Case cases[] = {
      {{{"        24", "BIANCHI"}}, ""},
      {{{"        26", "BIANCHI"}}, ""},
      {{{"        25", "BIANCHI"}}, "BIANCHI"},
      {{{"        25", "ROSSI"}, {"        25", "VERDI"}}, "VERDI"},
      {{{"        25", "BIANCHI"}, {"        25", "ROSSI"}}, "BIANCHI"},
      {{{"        25", "ROSSI"}, {"        26", "BIANCHI"}}, ""},
      {{{"        24", "ROSSI"}, {"        25", "ROSSI"}, {"        25", "VERDI"}}, "VERDI"},
      {{{"         3", "BIANCHI"}, {"       250", "BIANCHI"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries.size()) + " entries, holder '" + c.holder + "'");
    // A fresh LOCK per case, registered again so the library opens this one.
    lock_ = lockTable();
    testing::registerMemoryClass("LOCK", lock_);
    // "CLIENTE" sorts before "CLIENTI", so the range never starts at the top of LOCK.
    entry("CLIENTE", "        25", "BIANCHI");  // another table, sorted before
    for (const auto& [n, u] : c.entries)
      entry("CLIENTI", n, u);
    MemoryTable t(businessTable("CLIENTI", 300));
    // A wait of 1 second is one held poll with the stepping clock.
    EXPECT_EQ(bRec(t, 25, 1, ""), c.holder);
  }
}

TEST_F(LocksTest, ARecordHeldByAnotherOperatorIsRefusedWithAContentionLine) {
  MemoryTable t(businessTable("CLIENTI", 30));
  entry("CLIENTI", "        25", "BIANCHI");
  // The line is "record", the number right-aligned in 10, " di " and the table, " occupato da "
  // and the holder as stored, kWhen, then " >" and the note.
  EXPECT_EQ(bRec(t, 25, 1, "modifica"), "BIANCHI");
  EXPECT_EQ(liveEntries(), 1);
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_EQ(logs_[0], "l|record         25 di CLIENTI occupato da BIANCHI" + kWhen + " >modifica");
  EXPECT_EQ(lock_->fileLocks, 0);  // polls that find it held take no lock
}

TEST_F(LocksTest, AFileLockEntryBlocksEveryRecordAlsoForItsOwner) {
  MemoryTable t(businessTable("CLIENTI", 30));
  // A file-lock entry holds the whole table, so even its own operator is refused; the answer is in
  // capitals while the log keeps the stored case.
  entry("CLIENTI", "", "rossi", "0");
  EXPECT_EQ(bRec(t, 3, 1, "x"), "ROSSI");
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_EQ(logs_[0], "l|record          3 di CLIENTI occupato da rossi" + kWhen + " >x");
}

TEST_F(LocksTest, HeldThenFreeIsGrantedButAnswersTheEarlierHolder) {
  MemoryTable t(businessTable("CLIENTI", 30));
  entry("CLIENTI", "        25", "bianchi");
  int polls = 0;
  // Each goTop marks one poll; the third poll finds the entry gone.
  lock_->onOperation = [&](const std::string& op) {
    if (op == "goTop" && ++polls == 3) lock_->deleted[0] = true;  // given back meanwhile
  };
  // Granted once the entry is gone, yet the answer is the holder seen by the last held poll, and
  // no contention line is logged because the record did not stay held.
  EXPECT_EQ(bRec(t, 25, 5, ""), "BIANCHI");
  EXPECT_EQ(liveEntries(), 1);  // our entry
  EXPECT_TRUE(logs_.empty());
}

// Same sequence as the previous test, but the last holder carries the current operator's name:
// nothing is written and the contention line is logged.
TEST_F(LocksTest, HeldLastByTheOwnOperatorAndThenFreeWritesNoEntry) {
  MemoryTable t(businessTable("CLIENTI", 30));
  entry("CLIENTI", "", "ROSSI", "0");  // another workstation under the same name
  int polls = 0;
  lock_->onOperation = [&](const std::string& op) {
    if (op == "goTop" && ++polls == 3) lock_->deleted[0] = true;
  };
  EXPECT_EQ(bRec(t, 25, 5, "n"), "ROSSI");
  EXPECT_EQ(liveEntries(), 0);
  ASSERT_EQ(logs_.size(), 1u);
  EXPECT_EQ(logs_[0], "l|record         25 di CLIENTI occupato da ROSSI" + kWhen + " >n");
}

TEST_F(LocksTest, AnEntryAppendedBetweenTheFreePollAndTheGrantIsNotOverrun) {
  MemoryTable t(businessTable("CLIENTI", 30));
  // Another workstation appends its entry right after our first poll found the record
  // free: the poll repeated under the lock table's lock sees it.
  int polls = 0;
  lock_->onOperation = [&](const std::string& op) {
    // The second goTop is the poll repeated under the lock table's lock, so the entry added here
    // is seen before any append.
    if (op == "goTop" && ++polls == 2) entry("CLIENTI", "        25", "BIANCHI");
  };
  EXPECT_EQ(bRec(t, 25, 1, ""), "BIANCHI");
  EXPECT_EQ(liveEntries(), 1);
  EXPECT_EQ(lock_->rows[0].at("U").asString(), "BIANCHI");
}

// With nTimL 0, both a limit of 0 (falling back on nTimL) and a negative limit make no poll:
// nothing is written, and the line has an empty holder and no time.
TEST_F(LocksTest, WaitLimitsOfZeroOrLessMakeNoPoll) {
  MemoryTable t(businessTable("CLIENTI", 30));
  for (int32_t limit : {0, -3}) {
    nTimL = 0;
    logs_.clear();
    EXPECT_EQ(bRec(t, 25, limit, "z"), "");
    EXPECT_EQ(liveEntries(), 0);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_EQ(logs_[0], "l|record         25 di CLIENTI occupato da  >z");
  }
}

TEST_F(LocksTest, RecordNumbersAndTableTexts) {
  auto data = businessTable("MOVIMENTI", 10);
  MemoryTable t(data);
  t.goTo(7);
  EXPECT_EQ(bRec(t, 0, 0, ""), "");  // 0: the current record
  // Numbers past the int32 range are written unsigned; 4294967295 fills the 10 characters exactly.
  EXPECT_EQ(bRec(t, 2147483648u, 0, ""), "");
  EXPECT_EQ(bRec(t, 4294967295u, 0, ""), "");
  EXPECT_EQ(liveRecordTexts(),
            (std::vector<std::string>{"         7", "2147483648", "4294967295"}));
  EXPECT_EQ(t.recNo(), 7u);  // not moved
  // A longer text: the range is its first 8 characters, the line shows it whole.
  entry("MOVIMENTO", "         9", "BIANCHI");
  // "MOVIMENTO" and "MOVIMENTI" share their first 8 characters, so that entry lies in the range of
  // record 9.
  EXPECT_EQ(bRec(t, 9, 1, ""), "BIANCHI");
  EXPECT_EQ(logs_.back(), "l|record          9 di MOVIMENTI occupato da BIANCHI" + kWhen + " >");
}

TEST_F(LocksTest, TheConnectionCheckComparesWholeNames) {
  MemoryTable t(businessTable("CLIENTI", 30));
  // A prefix of a longer listed name and an empty name are both not connected.
  for (const char* user : {"MARIO", "VERDI", ""}) {
    frame::settings().cUtente = user;
    EXPECT_EQ(bRec(t, 1, 0, ""), "DISCONNESSO") << user;
  }
  EXPECT_EQ(lock_->opens, 0);  // LOCK is not opened
  EXPECT_TRUE(logs_.empty());
  frame::settings().cUtente = "BIANCHI  ";  // trailing blanks aside
  EXPECT_EQ(bRec(t, 1, 0, ""), "");
}

// U must equal the current operator exactly: an entry whose U only starts with that name survives,
// and the second uRec removes the exact one.
TEST_F(LocksTest, URecRemovesOnlyTheOperatorsOwnEntry) {
  MemoryTable t(businessTable("CLIENTI", 30));
  frame::settings().cUtente = "MARIO";
  entry("CLIENTI", "        25", "MARIOROSSI");
  uRec(t, 25);
  EXPECT_EQ(liveEntries(), 1);
  EXPECT_TRUE(warnings_.empty());
  entry("CLIENTI", "        25", "MARIO");
  uRec(t, 25);
  EXPECT_EQ(liveEntries(), 1);
  EXPECT_EQ(liveRecordTexts().size(), 1u);
  EXPECT_EQ(lock_->rows[0].at("U").asString(), "MARIOROSSI");
}

TEST_F(LocksTest, AFailedUnlockShowsTheWarning) {
  MemoryTable t(businessTable("CLIENTI", 30));
  entry("CLIENTI", "        25", "ROSSI");
  lock_->failDeletes = true;
  // The failure is only reported through the warning; the answer stays true and the entry remains.
  EXPECT_TRUE(uRec(t, 25));
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "Errore di sblocco dati,\rRIVOLGERSI AL CENTRO DI ASSISTENZA");
  EXPECT_EQ(liveEntries(), 1);
}

// The first reading is the reference; a held poll counts a tick only when the seconds part differs
// from the last tick's. For "ticks": 10:00:00 no tick, 10:00:01 tick 1, 10:01:01 same seconds so
// no tick, 10:01:02 tick 2 reaches the limit after 4 polls.
TEST_F(LocksTest, TheWaitCountsTicksOfTheSecondsPartOnly) {
  MemoryTable t(businessTable("CLIENTI", 30));
  entry("CLIENTI", "        25", "BIANCHI");
  struct Case {
    const char* name;
    int32_t limit;
    std::vector<std::string> clock;  // the reference, then one reading per held poll
    int polls;
  } cases[] = {
      // 0 s: no tick; 1 s: a tick; a minute and no second since the last tick: no tick.
      {"ticks", 2, {"10:00:00", "10:00:00", "10:00:01", "10:01:01", "10:01:02"}, 4},
      {"over midnight", 1, {"23:59:59", "23:59:59", "00:00:00"}, 2},
      {"a tick after less than a second", 1, {"10:00:00", "10:00:01"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t next = 0;
    rt::FunctionClock clock(
        [&] { return testing::timeAt(c.clock.at(std::min(next++, c.clock.size() - 1))); });
    rt::ClockScope scope(clock);
    int polls = 0;
    lock_->onOperation = [&](const std::string& op) { polls += op == "goTop"; };
    EXPECT_EQ(bRec(t, 25, c.limit, ""), "BIANCHI");
    EXPECT_EQ(polls, c.polls);
    // Every scripted reading is consumed, so no poll or tick went unread.
    EXPECT_EQ(next, c.clock.size());
  }
}

TEST_F(LocksTest, EntriesAreTimedWithColonsWhateverTheTimeSeparator) {
  // The real clock, since only the format of ORA is checked.
  rt::ClockScope real(rt::systemClock());
  char saved = rt::timeSeparator();
  // ORA keeps colons at positions 2 and 5 even with '.' as the time separator.
  rt::timeSeparator() = '.';
  MemoryTable t(businessTable("CLIENTI", 30));
  EXPECT_EQ(bRec(t, 1, 0, ""), "");
  rt::timeSeparator() = saved;
  std::string ora = lock_->rows[0].at("ORA").asString();
  ASSERT_EQ(ora.size(), 8u);
  EXPECT_EQ(ora[2], ':');
  EXPECT_EQ(ora[5], ':');
}

// An entry written as the day turns: its DATA and ORA are one moment, either the last second
// of the day or the first of the next, never the day of one with the time of the other.
TEST_F(LocksTest, AnEntryIsDatedAndTimedByOneReading) {
  // The clock returns these readings, then keeps returning the last one; either moment is
  // accepted, as long as DATA and ORA come from the same reading.
  const std::vector<rt::LocalTime> readings = {
      {2014, 7, 27, 23, 59, 59}, {2014, 7, 27, 23, 59, 59}, {2014, 7, 28, 0, 0, 0}};
  size_t next = 0;
  rt::FunctionClock clock([&] { return readings.at(std::min(next++, readings.size() - 1)); });
  rt::ClockScope scope(clock);
  MemoryTable t(businessTable("CLIENTI", 30));
  EXPECT_EQ(bRec(t, 1, 0, ""), "");
  ASSERT_EQ(liveEntries(), 1);
  const rt::Date data = lock_->rows[0].at("DATA").asDate();
  const std::string ora = lock_->rows[0].at("ORA").asString();
  const bool lastSecond = data == rt::Date::fromYmd(2014, 7, 27) && ora == "23:59:59";
  const bool firstSecond = data == rt::Date::fromYmd(2014, 7, 28) && ora == "00:00:00";
  EXPECT_TRUE(lastSecond || firstSecond) << rt::dateText(data) << " " << ora;
}

// Whatever fails underneath, no grant is answered that was not written, and the reason
// reaches the general log and the error handler.
TEST_F(LocksTest, ARegisterThatCannotBeUsedRefusesEveryGrant) {
  // The failure's text must reach the log line verbatim, and its OS code must reach the ErrorInfo.
  const table::Failure broken{table::FailureKind::Io, 5, "lock.dbf: record 3 cannot be read"};
  // Own entries on records 3 and 25 make the polls of BRec on 25 walk (seek, skip, fields);
  // a file poll on a designation without entries only looks at the top of its range.
  struct Case {
    const char* op;
    bool filePollAffected;
  } cases[] = {{"open", true},     {"seek", false},     {"goTop", true},
               {"skip", false},    {"fieldGet", false}, {"append", true},
               {"fieldPut", true}, {"commit", true},    {"lockFile", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    lock_ = lockTable();
    testing::registerMemoryClass("LOCK", lock_);
    entry("CLIENTI", "         3", "ROSSI");
    entry("CLIENTI", "        25", "ROSSI");
    // Only the named operation fails; every other operation of LOCK works.
    lock_->failOn[c.op] = broken;
    logs_.clear();
    warnings_.clear();
    std::vector<rt::ErrorInfo> errors;
    rt::setErrorHandler([&](const rt::ErrorInfo& e) { errors.push_back(e); });
    MemoryTable t(businessTable("CLIENTI", 30));

    // Whatever fails, bRec answers this constant and writes no entry, so both earlier entries
    // remain.
    EXPECT_EQ(bRec(t, 25, 2, "n"), "ARCHIVIO LOCK NON DISPONIBILE");
    EXPECT_EQ(liveEntries(), 2);
    ASSERT_FALSE(logs_.empty());
    EXPECT_EQ(logs_.back(),
              "e|Archivio Lock non disponibile, BRec record         25 di CLIENTI: "
              "lock.dbf: record 3 cannot be read >n");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().subCode, rt::kSubLockUnavailable);
    EXPECT_EQ(errors.back().osCode, 5);

    // Grants made before the failure are undone.
    EXPECT_EQ(bmRec(t, 1, "m"), "ARCHIVIO LOCK NON DISPONIBILE");
    EXPECT_EQ(liveEntries(), 2);
    EXPECT_EQ(logs_.back().rfind("e|Archivio Lock non disponibile, BMRec record ", 0), 0u)
        << logs_.back();

    // Only failures a file poll reaches on a designation without entries make bFile refuse; the
    // warning then shows the constant as holder.
    if (c.filePollAffected) {
      EXPECT_FALSE(bFile(Value::string("ARCHIVI"), 1, true, "f"));
      EXPECT_EQ(liveEntries(), 2);
      ASSERT_FALSE(warnings_.empty());
      EXPECT_EQ(warnings_.back(),
                "L' archivio ARCHIVI \xE8 utilizzato dall'utente ARCHIVIO LOCK NON DISPONIBILE!\r"
                "Riprovare la modifica pi\xF9 tardi.");
    }
    rt::setErrorHandler(nullptr);
  }
}

TEST_F(LocksTest, AnUnlockThatCannotReachItsEntryWarns) {
  // Both unlocks answer true even when they fail; each failure gives one warning and one "e|" log
  // line, and both entries remain.
  for (const char* op : {"open", "seek", "fieldGet", "delete", "lockFile"}) {
    SCOPED_TRACE(op);
    lock_ = lockTable();
    testing::registerMemoryClass("LOCK", lock_);
    entry("CLIENTI", "        25", "ROSSI");
    // F padded to 18 characters, so uFile has to match the designation without trailing blanks.
    entry(rt::padRight("CLIENTI", 18), "", "ROSSI", "0");
    lock_->failOn[op] = {table::FailureKind::Busy, 0, "lock.dbf: the table's lock cannot be had"};
    warnings_.clear();
    logs_.clear();
    MemoryTable t(businessTable("CLIENTI", 30));
    EXPECT_TRUE(uRec(t, 25));
    EXPECT_TRUE(uFile(Value::string("CLIENTI")));
    EXPECT_EQ(liveEntries(), 2);
    EXPECT_EQ(warnings_, std::vector<std::string>(
                             2, "Errore di sblocco dati,\rRIVOLGERSI AL CENTRO DI ASSISTENZA"));
    ASSERT_EQ(logs_.size(), 2u);
    EXPECT_EQ(
        logs_[0].rfind("e|Archivio Lock non disponibile, URec record         25 di CLIENTI: ", 0),
        0u)
        << logs_[0];
  }
}

// Same fixture, grouping the tests of bmRec.
class BmRecTest : public LocksTest {};

TEST_F(BmRecTest, AllFreeLocksEveryRecordAndPutsTheTableBack) {
  auto data = businessTable("CLIENTI", 5);
  MemoryTable t(data);
  t.goTo(4);
  // A wait of 0 over five free records writes five entries and restores the current record.
  EXPECT_EQ(bmRec(t, 0, ""), "");
  EXPECT_EQ(liveEntries(), 5);
  EXPECT_TRUE(logs_.empty());
  EXPECT_EQ(t.recNo(), 4u);
}

TEST_F(BmRecTest, AHeldRecordStopsThePassAndUndoesItsEntries) {
  MemoryTable t(businessTable("CLIENTI", 5));
  t.goTo(2);
  // The pass writes its own entries before reaching record 3, and the undo removes only those it
  // wrote, so this earlier own entry survives.
  entry("CLIENTI", "         1", "ROSSI");  // an own entry from before: kept
  entry("CLIENTI", "         3", "BIANCHI");
  EXPECT_EQ(bmRec(t, 1, "tutti"), "BIANCHI");
  EXPECT_EQ(liveRecordTexts(), (std::vector<std::string>{"         1", "         3"}));
  ASSERT_EQ(logs_.size(), 1u);
  // A whole-table refusal logs "e successivi" and "occupati", naming the first held record.
  EXPECT_EQ(logs_[0],
            "l|record          3 e successivi di CLIENTI occupati da BIANCHI" + kWhen + " >tutti");
  EXPECT_EQ(t.recNo(), 2u);
}

TEST_F(BmRecTest, EdgeCasesOfThePass) {
  struct Case {
    const char* name;
    int records;
    int32_t limit;
    bool fileLock;
    const char* user;
    const char* result;
    const char* line;
  } cases[] = {
      {"file lock of the own operator", 3, 1, true, "ROSSI", "ROSSI",
       "l|record          1 e successivi di CLIENTI occupati da ROSSI(27/07/2014-13:15:14) >n"},
      {"empty table", 0, 1, false, "ROSSI", "",
       "l|record  e successivi di CLIENTI occupati da  >n"},
      {"no wait", 3, -1, false, "ROSSI", "",
       "l|record          1 e successivi di CLIENTI occupati da  >n"},
      {"not connected", 3, 1, false, "NESSUNO", "DISCONNESSO",
       "l|record  e successivi di  occupati da DISCONNESSO >n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // rows and deleted are cleared together so they stay paired by index.
    lock_->rows.clear();
    lock_->deleted.clear();
    logs_.clear();
    frame::settings().cUtente = c.user;
    if (c.fileLock) entry("CLIENTI", "", "ROSSI", "0");
    MemoryTable t(businessTable("CLIENTI", c.records));
    // goTo only when there is a record to move to.
    if (c.records > 0) t.goTo(2);
    EXPECT_EQ(bmRec(t, c.limit, "n"), c.result);
    EXPECT_EQ(liveEntries(), c.fileLock ? 1 : 0);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_EQ(logs_[0], c.line);
    if (c.records > 0) {
      EXPECT_EQ(t.recNo(), 2u);
    }
  }
}

TEST_F(BmRecTest, TheUndoLeavesAnEntryThatIsNoLongerItsOwn) {
  MemoryTable t(businessTable("CLIENTI", 5));
  entry("CLIENTI", "         3", "BIANCHI");
  // While the pass waits on record 3, its entry of record 1 is removed and its place
  // taken by another workstation's entry.
  lock_->onOperation = [&](const std::string& op) {
    // Acts on every poll made once LOCK holds at least three rows, giving the pass's entry of
    // record 1 to another operator.
    if (op != "goTop" || lock_->rows.size() < 3) return;
    for (auto& r : lock_->rows)
      if (r.at("N").asString() == "         1") r["U"] = Value::string("VERDI");
  };
  EXPECT_EQ(bmRec(t, 1, ""), "BIANCHI");
  // The undo removes only entries that are still its own, so the reassigned entry of record 1
  // survives, after the other operator's entry of record 3 in append order.
  EXPECT_EQ(liveRecordTexts(), (std::vector<std::string>{"         3", "         1"}));
}

class FileLockTest : public LocksTest {};

// The Windows-1252 end of every refusal warning.
const std::string kRefusedTail = "!\rRiprovare la modifica pi\xF9 tardi.";

TEST_F(FileLockTest, AFreeFileIsLockedAndBlocksRecordsAndFurtherFileLocks) {
  MemoryTable t(businessTable("CLIENTI", 3));
  // A file lock writes F, L "0" and a blank N.
  EXPECT_TRUE(bFile(Value::string("CLIENTI"), 0, true, ""));
  ASSERT_EQ(liveEntries(), 1);
  EXPECT_EQ(lock_->rows[0].at("F").asString(), "CLIENTI");
  EXPECT_EQ(lock_->rows[0].at("L").asString(), "0");
  EXPECT_TRUE(rt::isBlank(lock_->rows[0].at("N").asString()));
  EXPECT_EQ(bRec(t, 1, 1, ""), "ROSSI");  // the file's holder too
  frame::settings().cUtente = "BIANCHI";
  EXPECT_EQ(bRec(t, 2, 1, ""), "ROSSI");
  frame::settings().cUtente = "ROSSI";
  EXPECT_FALSE(bFile(Value::string("CLIENTI"), 1, true, "ancora"));
  // ORA comes from the stepping clock, so the line is checked around its 8 characters.
  std::string head = "l|archivio CLIENTI occupato da ROSSI(" + rt::dateText(clock_.date()) + "-";
  EXPECT_EQ(logs_.back().substr(0, head.size()), head);
  EXPECT_EQ(logs_.back().substr(head.size() + 8), ") >ancora");
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "L' archivio CLIENTI \xE8 utilizzato dall'utente ROSSI" + kRefusedTail);
  EXPECT_TRUE(uFile(Value::string("CLIENTI")));
  EXPECT_EQ(liveEntries(), 0);
  EXPECT_EQ(bRec(t, 1, 0, ""), "");
}

TEST_F(FileLockTest, RefusalsAndTheirWarnings) {
  entry("CLIENTI", "         4", "rossi");
  // With lAvviso false a refusal is only logged, with no warning.
  EXPECT_FALSE(bFile(Value::string("CLIENTI"), 1, false, "q"));
  EXPECT_TRUE(warnings_.empty());
  EXPECT_EQ(logs_.back(), "l|archivio CLIENTI occupato da rossi" + kWhen + " >q");
  EXPECT_FALSE(bFile(Value::string("CLI"), 1, true, ""));  // a shorter designation is held too
  // The warning gives the holder in capitals, though U was stored in lower case.
  EXPECT_EQ(warnings_.back(), "L' archivio CLI \xE8 utilizzato dall'utente ROSSI" + kRefusedTail);
  nTimL = 0;
  // nTimL 0 with a limit of 0: no poll, refused with an empty holder, warned all the same.
  EXPECT_FALSE(bFile(Value::string("ALTRO"), 0, true, ""));
  EXPECT_EQ(warnings_.back(), "L' archivio ALTRO \xE8 utilizzato dall'utente " + kRefusedTail);
  frame::settings().cUtente = "NESSUNO";
  size_t lines = logs_.size();
  EXPECT_FALSE(bFile(Value::string("ALTRO"), 1, true, ""));
  EXPECT_EQ(warnings_.back(),
            "L' archivio  \xE8 utilizzato dall'utente DISCONNESSO" + kRefusedTail);
  EXPECT_EQ(logs_.size(), lines);  // nothing logged when not connected
}

TEST_F(FileLockTest, AShortDesignationDoesNotBlockRecordsOfALongerTable) {
  MemoryTable t(businessTable("CLIENTI", 3));
  frame::settings().cUtente = "BIANCHI";
  // Record polls of CLIENTI look only at entries of their own table, so the file lock on "CLI"
  // does not block them.
  EXPECT_TRUE(bFile(Value::string("CLI"), 0, false, ""));
  frame::settings().cUtente = "ROSSI";
  EXPECT_EQ(bRec(t, 1, 0, ""), "");
}

// Unlike bRec, bFile grants the file once the entry under the current operator's name is gone, and
// neither logs nor warns.
TEST_F(FileLockTest, AFileHeldEarlierByTheOwnOperatorIsGrantedWhenFree) {
  entry("CLIENTI", "", "ROSSI", "0");  // another workstation under the same name
  int polls = 0;
  lock_->onOperation = [&](const std::string& op) {
    if (op == "goTop" && ++polls == 3) lock_->deleted[0] = true;
  };
  EXPECT_TRUE(bFile(Value::string("CLIENTI"), 5, true, ""));
  EXPECT_EQ(liveEntries(), 1);
  EXPECT_TRUE(logs_.empty());
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(FileLockTest, ALongDesignationIsHeldByItsFirstEightCharacters) {
  frame::settings().cUtente = "BIANCHI";
  EXPECT_TRUE(bFile(Value::string("CLIENTI_ARCHIVIO"), 0, false, ""));
  // F keeps the whole designation, while matching uses its first 8 characters.
  EXPECT_EQ(lock_->rows[0].at("F").asString(), "CLIENTI_ARCHIVIO");
  frame::settings().cUtente = "ROSSI";
  EXPECT_FALSE(bFile(Value::string("CLIENTI_ARCHIVIO"), 1, true, ""));
  EXPECT_EQ(warnings_.back(),
            "L' archivio CLIENTI_ARCHIVIO \xE8 utilizzato dall'utente BIANCHI" + kRefusedTail);
  // uFile deletes only the current operator's entry.
  uFile(Value::string("CLIENTI_ARCHIVIO"));  // not ROSSI's
  EXPECT_EQ(liveEntries(), 1);
  frame::settings().cUtente = "BIANCHI";
  uFile(Value::string("CLIENTI_ARCHIVIO"));
  EXPECT_EQ(liveEntries(), 0);
}

TEST_F(FileLockTest, UFileRemovesOneOwnFileLockPerCall) {
  entry("CLIENTI", "", "ROSSI", "0");
  entry("CLIENTI", "", "ROSSI", "0");
  // A longer name starting with the current operator's is another operator and is never removed.
  entry("CLIENTI", "", "ROSSIANA", "0");
  uFile(Value::string("CLIENTI"));
  EXPECT_EQ(liveEntries(), 2);
  uFile(Value::string("CLIENTI"));
  uFile(Value::string("CLIENTI"));  // none of its own left
  EXPECT_EQ(liveEntries(), 1);
  EXPECT_TRUE(warnings_.empty());
}

// acLock acts only when lock.cdx exists in the data directory.
TEST_F(FileLockTest, ACLockRemovesEveryEntryOfTheOperator) {
  dir_.write("lock.cdx", "");
  entry("CLIENTI", "         1", "ROSSI");
  // Trailing blanks are ignored both in U and in the name passed to acLock; the longer name is
  // left alone, so 2 of the 5 entries remain.
  entry("FORNITOR", "         2", "ROSSI   ");
  entry("ARTICOLI", "", "ROSSI", "0");
  entry("CLIENTI", "         1", "BIANCHI");
  entry("CLIENTI", "         5", "ROSSINI");
  acLock("ROSSI  ", "pulizia");
  EXPECT_EQ(liveEntries(), 2);
  EXPECT_TRUE(logs_.empty());
  // All removals are committed once.
  EXPECT_EQ(lock_->commits, 1);
}

TEST_F(FileLockTest, ACLockWithoutTheIndexFileDoesNothingAndReportsFailedDeletes) {
  entry("CLIENTI", "         1", "ROSSI");
  acLock("ROSSI", "");
  EXPECT_EQ(liveEntries(), 1);
  // Without lock.cdx, LOCK is not even opened.
  EXPECT_EQ(lock_->opens, 0);
  dir_.write("lock.cdx", "");
  lock_->failDeletes = true;
  lock_->rows[0]["F"] = Value::string(rt::padRight("CLIENTI", 30));
  acLock("ROSSI", "n");
  ASSERT_EQ(logs_.size(), 1u);
  // A failed delete is logged with the operator, " : " and the entry's F as stored, padding
  // included, then the note.
  EXPECT_EQ(logs_[0], "e|Archivio Lock, Impossibile rimuovere ROSSI : " +
                          rt::padRight("CLIENTI", 30) + " >n");
}

}  // namespace
}  // namespace px::locking
