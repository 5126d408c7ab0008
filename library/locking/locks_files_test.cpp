// The lock register on a real data directory: the library's own LOCK and CONOP tables,
// opened by the embedded driver, two operators taking turns in one process.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/frame/embedded.h"
#include "library/frame/settings.h"
#include "library/locking/locks.h"
#include "library/locking/notices.h"
#include "library/locking/register.h"
#include "library/locking/register_fixture.h"
#include "library/tables/datadir.h"
#include "library/tables/layouts.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/dbf_table.h"
#include "platform/table/table.h"
#include "tests/support/clock.h"
#include "tests/support/memory_table.h"
#include "tests/support/tempdir.h"

extern "C" int32_t nTimL;

namespace px::locking {
namespace {

using rt::Value;

class LocksOnFilesTest : public RegisterOnFilesTest {
 protected:
  void SetUp() override {
    RegisterOnFilesTest::SetUp();
    dir_ = std::make_unique<testing::TempDir>();
    tables::createDataDirectory(dir_->path(), true);  // ROSSI and BIANCHI connected
    useDirectory(dir_->path());
  }
  // The live entries of the register, as "F|N|U" in the controlling order.
  std::vector<std::string> entries() { return liveEntries(dir_->file("lock.dbf"), "LOCK"); }
};

TEST_F(LocksOnFilesTest, ARecordHeldByOneOperatorIsRefusedToAnother) {
  as("BIANCHI");
  EXPECT_EQ(bRec(*articles_, 2, 1, ""), "");
  as("ROSSI");
  EXPECT_EQ(bRec(*articles_, 2, 1, ""), "BIANCHI");
  ASSERT_EQ(logTexts().size(), 1u);
  EXPECT_EQ(logTexts()[0].rfind("record          2 di ARTICOLI occupato da BIANCHI(", 0), 0u)
      << logTexts()[0];
  EXPECT_EQ(bRec(*articles_, 3, 1, ""), "");  // another record of the table is free
  EXPECT_EQ(entries(), (std::vector<std::string>{"ARTICOLI|2|BIANCHI", "ARTICOLI|3|ROSSI"}));
  EXPECT_TRUE(uRec(*articles_, 3));
  as("BIANCHI");
  EXPECT_TRUE(uRec(*articles_, 2));
  EXPECT_TRUE(entries().empty());
}

TEST_F(LocksOnFilesTest, FileLocksAndWholeTablesOnRealTables) {
  as("BIANCHI");
  EXPECT_EQ(bRec(*articles_, 2, 1, ""), "");
  as("ROSSI");
  // A file that nobody holds is granted although other tables have entries.
  EXPECT_TRUE(bFile(Value::string("STAMPE"), 1, true, ""));
  EXPECT_TRUE(warnings_.empty());
  as("BIANCHI");
  EXPECT_FALSE(bFile(Value::string("STAMPE"), 1, true, ""));
  EXPECT_EQ(warnings_.size(), 1u);
  as("ROSSI");
  EXPECT_TRUE(uFile(Value::string("STAMPE")));
  // Every record of the table, or none: BIANCHI's record keeps ROSSI out.
  EXPECT_EQ(bmRec(*articles_, 1, ""), "BIANCHI");
  EXPECT_EQ(entries(), (std::vector<std::string>{"ARTICOLI|2|BIANCHI"}));
  acLock("BIANCHI", "");
  EXPECT_EQ(bmRec(*articles_, 1, ""), "");
  EXPECT_EQ(entries().size(), 4u);
}

// The connection check on the library's CONOP, whose index of OP it seeks: the operator's
// live record is found wherever it lies, a deleted one is not, names compare without their
// trailing blanks and a longer name is another operator.
TEST_F(LocksOnFilesTest, TheConnectionCheckFindsTheOperatorsLiveRecordOfConop) {
  struct Case {
    std::vector<std::pair<std::string, bool>> rows;  // OP, deleted
    const char* user;
    const char* result;
  };
  std::vector<std::pair<std::string, bool>> many;
  for (int i = 0; i < 2000; ++i)
    many.push_back({"OP" + std::to_string(10000 + i), false});
  many.push_back({"ROSSI", false});
  const Case cases[] = {
      {{{"ROSSI", true}, {"BIANCHI", false}, {"ROSSI", false}}, "ROSSI", ""},
      {{{"ROSSI", true}, {"BIANCHI", false}}, "ROSSI", "DISCONNESSO"},
      {{{"ROSSI", false}}, "ROSSI   ", ""},
      {{{"ROSSI", false}}, "ROSS", "DISCONNESSO"},
      {{{"ROSS", false}}, "ROSSI", "DISCONNESSO"},
      {{{" ROSSI", false}}, "ROSSI", "DISCONNESSO"},
      {{{"BIANCHI", false}}, "AN OPERATOR NAME LONGER THAN THE FIELD", "DISCONNESSO"},
      {many, "ROSSI", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("user '") + c.user + "', " + std::to_string(c.rows.size()) +
                 " records");
    std::filesystem::remove(dir_->file("conop.dbf"));
    std::filesystem::remove(dir_->file("conop.cdx"));
    tables::createTable(dir_->file("conop.dbf"), tables::layoutOf("CONOP"));
    auto conop = table::dbf::DbfTable::open(dir_->file("conop.dbf"), {});
    for (const auto& [op, deleted] : c.rows) {
      ASSERT_TRUE(conop->append());
      conop->fieldPut("OP", Value::string(op));
      if (deleted) conop->deleteRecord();
    }
    conop->close();
    as(c.user);
    EXPECT_EQ(bRec(*articles_, 1, 1, ""), c.result);
    acLock(c.user, "");
  }
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(logs_.empty());
}

}  // namespace
}  // namespace px::locking
