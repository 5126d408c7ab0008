/*
 * Checks ivaCod2Ali and the IvaCod2Ali export against an in-memory IVA table holding three-wide
 * codes; each lookup opens and closes the table once, so eight cases give eight opens and eight
 * closes.
 */
#include "library/pricing/iva.h"

#include <gtest/gtest.h>

#include "pelmarx.h"
#include "platform/runtime/numtext.h"
#include "tests/support/capture.h"
#include "tests/support/memory_table.h"

namespace px::pricing {
namespace {

using rt::Value;

std::shared_ptr<testing::MemoryTableData> ivaTable() {
  auto d = std::make_shared<testing::MemoryTableData>();
  d->name = "IVA";
  d->addField("COD_IVA", Value::string("   "));
  d->addField("ALIQUOTA", Value::number(0));
  d->addOrder("Cod_Iva", [](const auto& r) { return r.at("COD_IVA").asString(); });
  d->addRow({{"COD_IVA", Value::string("22 ")}, {"ALIQUOTA", Value::number(22)}});
  d->addRow({{"COD_IVA", Value::string("10 ")}, {"ALIQUOTA", Value::number(10)}});
  d->addRow({{"COD_IVA", Value::string("N1 ")}, {"ALIQUOTA", Value::number(0)}});
  d->addRow({{"COD_IVA", Value::string("X5 ")}, {"ALIQUOTA", Value::number(21.9)}});
  return d;
}

class IvaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = ivaTable();
    testing::registerMemoryClass("IVA", data_);
  }
  void TearDown() override { table::unregisterClass("IVA"); }
  std::shared_ptr<testing::MemoryTableData> data_;
};

// "22" finds "22 " because the seek also stops on a key that begins with it, while "22  " is
// longer than the stored key and is not found; X5's 21.9 is cut to 21.
TEST_F(IvaTest, RatesOfCodes) {
  struct Case {
    const char* code;
    int32_t rate;
  } cases[] = {{"22", 22},  {"22 ", 22}, {"10", 10},
               {"N1", 0},   {"99", 0},   {"n1", 0},  // sought as passed: no case change
               {"22  ", 0},                          // nor trimming
               {"X5", 21}};                          // a fraction is cut
  for (const Case& c : cases)
    EXPECT_EQ(ivaCod2Ali(c.code), c.rate) << c.code;
  EXPECT_EQ(data_->opens, 8);
  EXPECT_EQ(data_->closes, 8);  // closed after every call, found or not
  ASSERT_FALSE(data_->openArgs.empty());
  const auto& args = data_->openArgs[0];
  ASSERT_EQ(args.size(), 3u);
  EXPECT_TRUE(args[0].isNil());
  EXPECT_TRUE(args[1].asLogic());
  EXPECT_TRUE(args[2].asLogic());
}

// In key order the codes are "10 ", "22 ", "N1 ", "X5 ", so the empty key stops on "10 ".
TEST_F(IvaTest, TheExportAnswersAWholeNumber) {
  EXPECT_EQ(IvaCod2Ali("22"), 22);
  EXPECT_EQ(IvaCod2Ali(nullptr), 10);  // NULL reads as the empty text: the first in order
}

// Outside the fixture the class is removed as well, so the open fails, exactly one error is
// recorded and ALIQUOTA reads as 0.
TEST(IvaWithoutTableTest, AClassThatCannotBeOpenedReadsBlank) {
  testing::ErrorCapture errors;
  table::unregisterClass("IVA");
  EXPECT_EQ(ivaCod2Ali("22"), 0);
  EXPECT_EQ(errors.errors.size(), 1u);
}

}  // namespace
}  // namespace px::pricing
