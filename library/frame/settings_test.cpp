/*
 * Tests initStd and rinStd against the shared settings record, and the C exports InitStd and
 * RinStd against bad input. Each case starts from an emptied record. The error cases count reports
 * through an ErrorCapture, which tells reported conversions apart from raised errors.
 */
#include "library/frame/settings.h"

#include <gtest/gtest.h>

#include "pelmarx.h"
#include "tests/support/capture.h"

namespace px::frame {
namespace {

using rt::Value;

// Twelve elements in InitStd order, element 1 first, so vector index 3 is setting 4 (cUtente) and
// index 9 is setting 10 (cListino).
std::vector<Value> fullSettings() {
  return {Value::logic(true),      Value::string("e2"),     Value::string("e3"),
          Value::string("MARIO"),  Value::string("/logs/"), Value::string("/gen/"),
          Value::string("/dati/"), Value::logic(true),      Value::logic(false),
          Value::string("L1"),     Value::logic(true),      Value::logic(true)};
}

class SettingsTest : public ::testing::Test {
 protected:
  // The record is a process-wide static, so without this one test's values would leak into the
  // next.
  void SetUp() override { settings() = StdSettings{}; }
};

TEST_F(SettingsTest, InitStdStoresTheTwelveElements) {
  initStd(Value::array(fullSettings()));
  const StdSettings& s = settings();
  EXPECT_TRUE(s.element1);
  EXPECT_EQ(s.element2, "e2");
  EXPECT_EQ(s.cUtente, "MARIO");
  EXPECT_EQ(s.cDirLog, "/logs/");
  EXPECT_EQ(s.cDirLogGen, "/gen/");
  EXPECT_EQ(s.cDirDati, "/dati/");
  EXPECT_TRUE(s.lDecTipo1);
  EXPECT_FALSE(s.lDecTipo0);
  EXPECT_EQ(s.cListino, "L1");
  EXPECT_TRUE(s.lSconti);
  EXPECT_TRUE(s.lIvaInclusa);
}

// After a full InitStd, the six RinStd elements replace settings 7 to 12 and leave the operator,
// the log directories and element 2 as they were.
TEST_F(SettingsTest, RinStdRefreshesElementsSevenToTwelveOnly) {
  initStd(Value::array(fullSettings()));
  rinStd(Value::array({Value::string("/altri/"), Value::logic(false), Value::logic(true),
                       Value::string("L3"), Value::logic(false), Value::logic(false)}));
  const StdSettings& s = settings();
  EXPECT_EQ(s.cUtente, "MARIO");
  EXPECT_EQ(s.cDirLog, "/logs/");
  EXPECT_EQ(s.element2, "e2");
  EXPECT_EQ(s.cDirDati, "/altri/");
  EXPECT_FALSE(s.lDecTipo1);
  EXPECT_TRUE(s.lDecTipo0);
  EXPECT_EQ(s.cListino, "L3");
  EXPECT_FALSE(s.lSconti);
  EXPECT_FALSE(s.lIvaInclusa);
}

TEST_F(SettingsTest, AShortArrayStoresTheElementsBeforeTheMissingOne) {
  initStd(Value::array(fullSettings()));
  std::vector<Value> all = fullSettings();
  // Five elements: reading element 6 raises the bound error after elements 4 and 5 have already
  // taken their new values.
  std::vector<Value> shortOne(all.begin(), all.begin() + 5);
  shortOne[3] = Value::string("LUIGI");
  shortOne[4] = Value::string("/nuovi/");
  try {
    initStd(Value::array(shortOne));
    FAIL() << "no bound error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.info().genCode, rt::kErrBound);
  }
  EXPECT_EQ(settings().cUtente, "LUIGI");
  EXPECT_EQ(settings().cDirLog, "/nuovi/");
  EXPECT_EQ(settings().cDirLogGen, "/gen/");  // element 6 keeps its earlier value
}

TEST_F(SettingsTest, ElementsOfAnotherTypeAreConvertedAndReported) {
  testing::ErrorCapture errors;
  std::vector<Value> v = fullSettings();
  v[3] = Value::integer(42);  // cUtente
  v[7] = Value::integer(1);   // lDecTipo1
  v[8] = Value::string("S");  // lDecTipo0
  v[9] = Value();             // cListino: NIL, taken as empty without a report
  initStd(Value::array(v));
  EXPECT_EQ(settings().cUtente, "42");
  EXPECT_TRUE(settings().lDecTipo1);
  EXPECT_TRUE(settings().lDecTipo0);
  EXPECT_EQ(settings().cListino, "");
  // Three reports, for the integers 42 and 1 and the text "S"; the NIL element adds none.
  EXPECT_EQ(errors.errors.size(), 3u);
}

TEST_F(SettingsTest, TheExportsReportBadInputAndReturn) {
  testing::ErrorCapture errors;
  // A string is not an array, null is read as NIL (also not an array), and the int's address is a
  // foreign handle; each is reported and the export still returns.
  PxValue* notArray = px_value_string("x", -1);
  InitStd(notArray);
  InitStd(nullptr);
  int fake = 0;
  RinStd(reinterpret_cast<const PxValue*>(&fake));  // foreign handle: refused, not read
  px_value_free(notArray);
  ASSERT_EQ(errors.errors.size(), 3u);
  EXPECT_EQ(errors.errors[2].subsystem, "PXC");
}

}  // namespace
}  // namespace px::frame
