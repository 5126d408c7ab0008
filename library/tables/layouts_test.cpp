/*
 * Checks that LOCK's and TSCONTI's tags build their keys, prefixes and key expressions from their
 * named segments, and that class lookup ignores case while keeping each table's policy. key() cuts
 * or pads every value to its segment's width. prefix() does the same except for its last value,
 * which goes in exactly as given. Lookups of a name the layout lacks, and key() calls with more
 * values than the tag has segments, throw std::out_of_range.
 */
#include "library/tables/layouts.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace px::tables {
namespace {

TEST(LayoutsTest, KeysAreBuiltFromTheNamedSegments) {
  const TagLayout& lock = layoutOf("LOCK").tag("LOCK");
  const std::string blanks10(10, ' ');
  struct Case {
    const char* what;
    std::string got, want;
  } cases[] = {
      {"a whole key: F cut to 8, U padded to 20", lock.key({"ARTICOLIXYZ", "         7", "ROSSI"}),
       "ARTICOLI         7ROSSI               "},
      {"a range: F padded to 8", lock.key({"IVA"}), "IVA     "},
      {"a file lock's prefix: N blank, U as given", lock.prefix({"ART", "", "ROSSI"}),
       "ART     " + blanks10 + "ROSSI"},
      {"the last value of a prefix is neither cut nor padded", lock.prefix({"ARTICOLIXYZ"}),
       "ARTICOLIXYZ"},
      {"an operator longer than U in a prefix", lock.prefix({"A", "1", std::string(22, 'X')}),
       "A       1         " + std::string(22, 'X')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(lock.segment("file").width, 8u);
  // 38 is the sum of the three segment widths: F's 8, N's 10 and U's 20, as the whole-key case
  // above lays them out.
  EXPECT_EQ(lock.keyLength(), 38u);
  // Four values for a tag of three segments throw rather than dropping the extra value.
  EXPECT_THROW(lock.key({"a", "b", "c", "d"}), std::out_of_range);
  EXPECT_THROW(lock.segment("table"), std::out_of_range);
}

TEST(LayoutsTest, KeyExpressionsAreWrittenFromTheSegments) {
  EXPECT_EQ(layoutOf("LOCK").tag("LOCK").keyExpr, "LEFT(F,8)+N+U");
  const TableLayout& sconti = layoutOf("TSCONTI");
  EXPECT_EQ(sconti.tag("CAT").keyExpr, "TIPO+CODICE+COD_M+COD_T");
  // The CAT tag keys only the records whose ARTICOLO and FORN are blank; its FOR clause is kept as
  // written, quotes included.
  EXPECT_EQ(sconti.tag("CAT").forExpr, "ALLTRIM(ARTICOLO)==\"\" .AND. ALLTRIM(FORN)==\"\"");
  EXPECT_EQ(sconti.width("CODICE"), 30u);
  EXPECT_THROW(sconti.field("CLIENTE"), std::out_of_range);
  EXPECT_THROW(sconti.tag("CLIENTE"), std::out_of_range);
}

TEST(LayoutsTest, ClassesAreFoundInAnyCaseAndKeepTheirPolicy) {
  struct Case {
    const char* className;
    bool ours;
    bool reuseDeleted;
    const char* defaultOrder;
  } cases[] = {{"LOCK", true, true, "LOCK"},    {"lock", true, true, "LOCK"},
               {"Tsconti", true, false, "ART"}, {"IVA", true, false, "COD_IVA"},
               {"CLIENTI", false, false, ""},   {"", false, false, ""}};
  for (const Case& c : cases) {
    // "lock" and "Tsconti" find their layouts, so the lookup ignores case. CLIENTI and the empty
    // name give nullptr. ASSERT stops the test on a wrong answer, so the policy checks below only
    // ever read a layout that was found.
    const TableLayout* l = findLayout(c.className);
    ASSERT_EQ(l != nullptr, c.ours) << c.className;
    if (!l) continue;
    EXPECT_EQ(l->reuseDeleted, c.reuseDeleted) << c.className;
    EXPECT_EQ(l->defaultOrder, c.defaultOrder) << c.className;
  }
  EXPECT_THROW(layoutOf("CLIENTI"), std::out_of_range);
}

}  // namespace
}  // namespace px::tables
