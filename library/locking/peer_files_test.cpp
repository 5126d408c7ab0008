// The library's lookups on a data directory written by another xBase engine
// (tests/fixtures/xbase-peer): its lock register, with entries that engine deleted (their
// keys kept) and one it deleted and recalled; its register of connected operators; its VAT
// codes, one of them deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "library/frame/embedded.h"
#include "library/frame/settings.h"
#include "library/locking/locks.h"
#include "library/locking/notices.h"
#include "library/locking/register.h"
#include "library/locking/register_fixture.h"
#include "library/pricing/iva.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/check.h"
#include "platform/table/dbf/dbf_table.h"
#include "platform/table/table.h"
#include "tests/support/clock.h"
#include "tests/support/memory_table.h"
#include "tests/support/tempdir.h"

namespace px::locking {
namespace {

class PeerFilesTest : public RegisterOnFilesTest {
 protected:
  void SetUp() override {
    RegisterOnFilesTest::SetUp();
    dir_ = std::make_unique<testing::TempDir>();
    for (const char* n : {"lock.dbf", "lock.cdx", "conop.dbf", "conop.cdx", "iva.dbf", "iva.cdx"})
      std::filesystem::copy_file(std::string(PX_PEER_FIXTURES) + "/" + n, dir_->file(n));
    useDirectory(dir_->path());
  }
  // A host table of that name (its text form is what the register stores).
  std::unique_ptr<testing::MemoryTable> host(const char* name) {
    auto data = std::make_shared<testing::MemoryTableData>();
    data->name = name;
    return std::make_unique<testing::MemoryTable>(data);
  }
  std::string holderOf(const char* table, uint32_t rec) {
    auto t = host(table);
    return bRec(*t, rec, 1, "");
  }
  void expectSound(const char* file) {
    auto t = table::dbf::DbfTable::open(dir_->file(file), {.readOnly = true});
    table::dbf::CheckReport r = table::dbf::checkTable(*t);
    EXPECT_TRUE(r.ok()) << file << ": " << (r.faults.empty() ? "" : r.faults[0]);
  }
};

TEST_F(PeerFilesTest, TheOtherEnginesRegisterIsReadAsThatEngineLeftIt) {
  as("ROSSI");
  struct Case {
    const char* table;
    uint32_t rec;
    const char* holder;
  } cases[] = {
      {"TAB01", 3, "BIANCHI"},  // live entries
      {"TAB00", 150, "BIANCHI"},
      {"TAB03", 24, "BIANCHI"},  // deleted and recalled: held again
  };
  for (const Case& c : cases)
    EXPECT_EQ(holderOf(c.table, c.rec), c.holder) << c.table << " " << c.rec;
  // Records whose only entry that engine deleted are free, as is one without any entry:
  // granted to ROSSI, and given back.
  for (const auto& [table, rec] :
       {std::pair{"TAB02", 6u}, {"TAB00", 15u}, {"TAB01", 33u}, {"TAB01", 4u}}) {
    auto t = host(table);
    EXPECT_EQ(bRec(*t, rec, 1, ""), "") << table << " " << rec;
    EXPECT_TRUE(uRec(*t, rec)) << table << " " << rec;
  }
  // The file-lock entry of STAMPE is BIANCHI's.
  EXPECT_FALSE(bFile(rt::Value::string("STAMPE"), 1, false, ""));
  // OP005, whose record that engine deleted, is not connected; OP006 is.
  as("OP005");
  EXPECT_EQ(holderOf("TAB01", 4), "DISCONNESSO");
  as("OP006");
  auto t = host("TAB01");
  EXPECT_EQ(bRec(*t, 4, 1, ""), "");
  EXPECT_TRUE(uRec(*t, 4));
}

// An entry written into a record that the other engine deleted: the keys of the record's
// old content go, so that no one is told that the old entry's operator holds a record.
TEST_F(PeerFilesTest, AnEntryInARecordTheOtherEngineDeletedLeavesNoStaleKey) {
  as("ROSSI");
  auto tab02 = host("TAB02");
  EXPECT_EQ(bRec(*tab02, 6, 1, ""), "");
  as("OP001");
  EXPECT_EQ(holderOf("TAB02", 6), "ROSSI");
  // Every other entry that engine deleted names a record that nobody holds now.
  for (const auto& [table, rec] :
       {std::pair{"TAB00", 15u}, {"TAB01", 33u}, {"TAB04", 42u}, {"TAB02", 51u}, {"TAB00", 60u}}) {
    auto t = host(table);
    EXPECT_EQ(bRec(*t, rec, 1, ""), "") << table << " " << rec;
  }
  expectSound("lock.dbf");
  as("ROSSI");
  EXPECT_TRUE(uRec(*tab02, 6));
  expectSound("lock.dbf");
}

// The other engine holds LOCK exclusively (a pack, a reindex): the register is not
// available, and says so with the reason in the lock log; the operator is refused.
TEST_F(PeerFilesTest, ARegisterOpenedExclusivelyElsewhereRefuses) {
  std::vector<std::string> errors;  // the lock log's failure lines
  notices().log = [&](std::string_view kind, std::string_view t) {
    if (kind == "e") errors.emplace_back(t);
  };
  as("ROSSI");
  {
    rt::OpenOptions o = rt::OpenOptions::readWrite();
    o.share = rt::Share::Exclusive;
    o.shareLock = true;
    auto other = rt::fileSystem().open(dir_->file("lock.dbf"), o);
    ASSERT_TRUE(other);
    EXPECT_EQ(holderOf("TAB01", 4), "ARCHIVIO LOCK NON DISPONIBILE");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("in use by another program"), std::string::npos) << errors[0];
  }
  auto t = host("TAB01");
  EXPECT_EQ(bRec(*t, 4, 1, ""), "");
  EXPECT_TRUE(uRec(*t, 4));
}

TEST_F(PeerFilesTest, VatCodesOfTheOtherEngine) {
  struct Case {
    const char* code;
    int32_t rate;
  } cases[] = {{"22", 22}, {"010", 0}, {"011", 11}, {"999", 99}, {"100", 0}, {"1000", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(pricing::ivaCod2Ali(c.code), c.rate) << c.code;
}

TEST_F(PeerFilesTest, TheOtherEnginesTablesCheckSound) {
  for (const char* f : {"lock.dbf", "conop.dbf", "iva.dbf"})
    expectSound(f);
}

}  // namespace
}  // namespace px::locking
