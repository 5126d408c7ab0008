/*
 * Creates data directories in temporary folders and reopens every table with the dbf driver. The
 * checks cover the field count, writability, the first tag against the layout's default order, the
 * stored key lengths against the segment widths, the refusal to replace tables, and the sample
 * rows found by seek.
 */
#include "library/tables/datadir.h"

#include <gtest/gtest.h>

#include <set>

#include "library/tables/layouts.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/dbf_table.h"
#include "tests/support/tempdir.h"

namespace px::tables {
namespace {

namespace dbf = table::dbf;

// With no samples every table must reach eof right after goTop.
TEST(DataDirectoryTest, EveryTableOpensWithItsTagsAndKeyLayout) {
  testing::TempDir dir;
  createDataDirectory(dir.path(), false);
  for (const TableLayout& l : dataDirectoryLayouts()) {
    auto t = dbf::DbfTable::open(dir.file(rt::lower(l.name) + ".dbf"), {});
    EXPECT_EQ(t->text(), l.name);
    EXPECT_FALSE(t->readOnly()) << l.name << ": " << t->readOnlyReason();
    EXPECT_EQ(t->dbf().fields().size(), l.fields.size()) << l.name;
    // A table of ours opens in the order a host class opens it with: the first tag listed.
    EXPECT_EQ(t->cdx()->tags().front().name, l.defaultOrder) << l.name;
    for (const auto& tag : l.tags) {
      // The tag name is given lowercased, so setOrder must not depend on case.
      EXPECT_TRUE(t->setOrder(rt::lower(tag.name))) << tag.name;
      // The segments the library builds its keys from cover the key the index stores.
      int stored = t->cdx()->findTag(tag.name);
      ASSERT_GE(stored, 0) << tag.name;
      EXPECT_EQ(t->cdx()->tags()[stored].keyLen, tag.keyLength()) << tag.name;
    }
    t->goTop();
    EXPECT_TRUE(t->eof()) << l.name;
  }
  // The key layouts other modules build their seeks on.
  auto lock = dbf::DbfTable::open(dir.file("lock.dbf"), {});
  // The file segment keeps only 8 of F's 30 characters, so the key is 8 + 10 + 20 = 38.
  EXPECT_EQ(lock->cdx()->tags()[lock->cdx()->findTag("LOCK")].keyLen, 8 + 10 + 20);
  auto sconti = dbf::DbfTable::open(dir.file("tsconti.dbf"), {});
  struct Case {
    const char* tag;
    uint16_t len;
  } cases[] = {{"ART", 51}, {"FART", 81}, {"FORN", 111}, {"CAT", 81}, {"TIPO", 86}};
  for (auto& c : cases)
    EXPECT_EQ(sconti->cdx()->tags()[sconti->cdx()->findTag(c.tag)].keyLen, c.len) << c.tag;
  // The tables already exist, so the second call throws even when samples are asked for.
  EXPECT_THROW(createDataDirectory(dir.path(), true), dbf::TableError);  // never replaces
}

TEST(DataDirectoryTest, SampleRowsAreFoundThroughTheirTags) {
  testing::TempDir dir;
  // The subdirectory does not exist yet, so createDataDirectory must make it.
  createDataDirectory(dir.path() + "sub", true);
  std::string d = dir.file("sub") + rt::pathSeparator();
  struct Case {
    const char* table;
    const char* tag;
    const char* key;
    const char* field;
    std::string want;
  } cases[] = {{"IVA", "Cod_Iva", "N1", "DESCRIZ", "Escluso art. 15"},
               {"ANAGRAFI", "Nome", "C002", "GRUPPO", "RISTORANTI"},
               {"TSCONTI", "ART", "CC001", "SCONTO", "10+5"},
               {"TSCONTI", "CAT", "GRISTORANTI", "SCONTO", "12"},
               {"ARTICOLI", "CODICE", "A001", "DESCRIZ", "Caff\xE8 in grani 1 kg"},  // "Caffè"
               {"CONOP", "OP", "BIANCHI", "ORA", "09:15:00"}};
  // The keys are prefixes. "CC001" finds C001's first ART row, A001 with "10+5". "GRISTORANTI"
  // finds the group's CAT row with "12".
  for (auto& c : cases) {
    auto t = dbf::DbfTable::open(d + rt::lower(c.table) + ".dbf", {.readOnly = true});
    ASSERT_TRUE(t->setOrder(c.tag)) << c.table;
    ASSERT_TRUE(t->seek(c.key)) << c.table << " " << c.key;
    EXPECT_EQ(std::string(rt::trimRight(t->fieldGet(c.field).asString())), c.want) << c.table;
  }
  // IVA is opened again to check that a numeric field comes back as the number 22.
  auto iva = dbf::DbfTable::open(d + "iva.dbf", {.readOnly = true});
  iva->setOrder("COD_IVA");
  iva->seek("22");
  EXPECT_EQ(iva->fieldGet("ALIQUOTA").asNumber(), 22.0);
  // CONOP is scanned in full and its operators are gathered in a set, so the check does not depend
  // on the order of the rows.
  std::set<std::string> ops;
  auto conop = dbf::DbfTable::open(d + "conop.dbf", {.readOnly = true});
  for (conop->goTop(); !conop->eof(); conop->skip())
    ops.insert(std::string(rt::trimRight(conop->fieldGet("OP").asString())));
  EXPECT_EQ(ops, (std::set<std::string>{"BIANCHI", "ROSSI"}));
}

}  // namespace
}  // namespace px::tables
