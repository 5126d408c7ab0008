#include "library/frame/embedded.h"

#include <gtest/gtest.h>

#include "library/frame/settings.h"
#include "platform/table/dbf/dbf_table.h"
#include "platform/table/table.h"
#include "tests/support/capture.h"
#include "tests/support/memory_table.h"
#include "tests/support/tempdir.h"

namespace px::frame {
namespace {

void makeIva(const testing::TempDir& dir, const std::string& code) {
  table::dbf::createTable(
      dir.file("iva.dbf"),
      {{"COD_IVA", 'C', 3, 0}, {"DESCRIZ", 'C', 40, 0}, {"ALIQUOTA", 'N', 5, 2}},
      {{"COD_IVA", "COD_IVA", ""}});
  auto t = table::dbf::DbfTable::open(dir.file("iva.dbf"), false);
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
