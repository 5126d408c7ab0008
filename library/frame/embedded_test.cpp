#include "library/frame/embedded.h"

#include <gtest/gtest.h>

#include "library/frame/settings.h"
#include "library/tables/datadir.h"
#include "library/tables/layouts.h"
#include "platform/table/dbf/dbf_table.h"
#include "platform/table/table.h"
#include "tests/support/capture.h"
#include "tests/support/memory_table.h"
#include "tests/support/tempdir.h"

namespace px::frame {
namespace {

void makeIva(const testing::TempDir& dir, const std::string& code) {
  tables::createTable(dir.file("iva.dbf"), tables::layoutOf("IVA"));
  auto t = table::dbf::DbfTable::open(dir.file("iva.dbf"), {});
  t->append();
  t->fieldPut("COD_IVA", rt::Value::string(code));
  t->close();
}

class EmbeddedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings() = StdSettings{};
    table::clearClasses();
    installEmbeddedTables();
  }
  void TearDown() override {
    table::clearClasses();
    table::setDefaultDriver({});
    settings() = StdSettings{};
  }
};

TEST_F(EmbeddedTest, OpensTheClassFromTheDataDirectoryReadAtEachOpen) {
  testing::TempDir a, b;
  makeIva(a, "22");
  makeIva(b, "10");
  settings().cDirDati = a.path();
  auto t = table::openTable("Iva", table::kSharedReadWrite);
  EXPECT_EQ(t->text(), "IVA");
  ASSERT_TRUE(t->setOrder("Cod_Iva"));
  EXPECT_TRUE(t->seek("22"));
  t->close();
  settings().cDirDati = b.path();
  t = table::openTable("IVA", {});
  t->setOrder("COD_IVA");
  EXPECT_TRUE(t->seek("10"));
  EXPECT_FALSE(t->seek("22"));
}

// A table of ours opens as its layout says: LOCK in its order, an append taking a deleted
// record's place; another class in the order of the first tag its index lists (the tag
// directory is in name order: CODICE before NOME), without reuse.
TEST_F(EmbeddedTest, TablesOpenWithTheirLayoutsPolicyAndOthersInTheirFirstTag) {
  testing::TempDir a;
  tables::createDataDirectory(a.path(), false);
  table::dbf::createTable(a.file("codici.dbf"), {{"CODICE", 'C', 4, 0}, {"NOME", 'C', 10, 0}},
                          {{"NOME", "NOME", ""}, {"CODICE", "CODICE", ""}});
  settings().cDirDati = a.path();
  struct Case {
    const char* className;
    const char* field;       // written "B" then "A", the other key field "1" then "2"
    const char* otherField;  // orders the other way round
    uint32_t appendedAt;     // after the first record is deleted
  } cases[] = {{"LOCK", "F", "N", 1}, {"Codici", "CODICE", "NOME", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    auto t = table::openTable(c.className, {});
    for (const char* v : {"B", "A"}) {
      ASSERT_TRUE(t->append());
      t->fieldPut(c.field, rt::Value::string(v));
      t->fieldPut(c.otherField, rt::Value::string(v[0] == 'B' ? "1" : "2"));
    }
    t->close();
    t = table::openTable(c.className, {});
    t->goTop();
    EXPECT_EQ(t->recNo(), 2u) << "the first record of the default order";
    t->goTo(1);
    ASSERT_TRUE(t->deleteRecord());
    ASSERT_TRUE(t->append());
    EXPECT_EQ(t->recNo(), c.appendedAt);
    t->close();
  }
}

TEST_F(EmbeddedTest, TheReadOnlyFlagIsHonoured) {
  testing::TempDir a;
  makeIva(a, "22");
  settings().cDirDati = a.path();
  testing::ErrorCapture errors;
  auto t = table::openTable("IVA", table::kSharedReadOnly);
  EXPECT_FALSE(t->append());
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].subsystem, "DBF");
}

TEST_F(EmbeddedTest, MissingOrDamagedTablesAreReportedAndReadBlank) {
  testing::TempDir a;
  a.write("lock.dbf", "not a table");
  settings().cDirDati = a.path();
  for (const char* cls : {"ANAGRAFI", "LOCK"}) {
    testing::ErrorCapture errors;
    auto t = table::openTable(cls, {});
    EXPECT_EQ(errors.errors.size(), 1u) << cls;
    EXPECT_TRUE(t->eof()) << cls;
    EXPECT_FALSE(t->append()) << cls;
  }
}

TEST_F(EmbeddedTest, AClassOfTheHostWins) {
  testing::TempDir a;
  makeIva(a, "22");
  settings().cDirDati = a.path();
  auto data = std::make_shared<testing::MemoryTableData>();
  data->name = "IVA";
  testing::registerMemoryClass("IVA", data);
  auto t = table::openTable("IVA", {});
  t->goTop();
  EXPECT_TRUE(t->eof());  // the host's empty table, not the file
}

}  // namespace
}  // namespace px::frame
