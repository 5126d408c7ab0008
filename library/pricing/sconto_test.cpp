/*
 * Tests sconto against an in-memory TSCONTI that SetUp registers under that class name. The table
 * is wrapped in a RecordingTable, which logs every seek as "order:key", so each case can check
 * both the row that wins and the orders and keys that were searched. Tests that loop over cases
 * call SetUp again for each one, which gives them fresh rows and an empty log. The last tests go
 * through the exported Sconto and through the data directory's own TSCONTI, opened by the embedded
 * driver.
 */
#include "library/pricing/sconto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/frame/embedded.h"
#include "library/frame/settings.h"
#include "library/tables/datadir.h"
#include "pelmarx.h"
#include "tests/support/capture.h"
#include "tests/support/pricing_tables.h"
#include "tests/support/tempdir.h"

namespace px::pricing {
namespace {

using testing::DiscountRow;
using testing::pad;

// Forwards to a MemoryTable and writes down every order selected and key sought.
class RecordingTable final : public table::Table {
 public:
  // log is a reference to the fixture's vector, so the fixture must outlive the table. The shared
  // data lets the fixture see the rows, opens and closes of every table the factory makes.
  RecordingTable(std::shared_ptr<testing::MemoryTableData> d, std::vector<std::string>& log)
      : inner_(std::move(d)), log_(log) {}
  std::string text() override { return inner_.text(); }
  // The requested order is recorded even when the inner setOrder fails, so a later seek is logged
  // under the name that sconto asked for.
  bool setOrder(std::string_view o) override {
    order_ = o;
    return inner_.setOrder(o);
  }
  // The seek is logged before it is forwarded, so misses are logged as well. The key is logged
  // whole, for example "ART:C" plus the 30-wide customer and the 20-wide article.
  bool seek(std::string_view k) override {
    log_.push_back(order_ + ":" + std::string(k));
    return inner_.seek(k);
  }
  // These members forward without logging, so only setOrder and seek leave traces in the log.
  bool locate(const std::function<bool()>& p) override { return inner_.locate(p); }
  void orderScope(int w, std::string_view k) override { inner_.orderScope(w, k); }
  void goTop() override { inner_.goTop(); }
  void skip(int32_t n) override { inner_.skip(n); }
  bool eof() override { return inner_.eof(); }
  uint32_t recNo() override { return inner_.recNo(); }
  void goTo(uint32_t r) override { inner_.goTo(r); }
  rt::Value fieldGet(std::string_view n) override { return inner_.fieldGet(n); }
  void fieldPut(std::string_view n, const rt::Value& v) override { inner_.fieldPut(n, v); }
  bool append() override { return inner_.append(); }
  bool deleteRecord() override { return inner_.deleteRecord(); }
  void commit() override { inner_.commit(); }
  void close() override { inner_.close(); }

 private:
  testing::MemoryTable inner_;
  std::vector<std::string>& log_;
  std::string order_;
};

// The arguments as a host passes them: fields at their widths.
const std::string kCustomer = pad("ROSSI", 30);
// The widths match the TSCONTI fields (FORN 30, COD_M and COD_T 25, ARTICOLO 20), so the
// concatenated keys line up with the stored ones.
const std::string kSupplier = pad("ACME", 30);
const std::string kCategory = pad("VITI", 25);
const std::string kType = pad("INOX", 25);
const std::string kArticle = pad("A100", 20);
// Blanks of the full width stand for an empty segment, the way a host passes one.
const std::string kBlank30(30, ' ');
const std::string kBlank25(25, ' ');

class ScontoTest : public ::testing::Test {
 protected:
  // Each call makes a new discount table, clears the log and registers the factory again. The
  // lambda captures this, so every open appends its arguments to data_->openArgs and wraps the
  // current data_.
  void SetUp() override {
    data_ = testing::discountTable();
    log_.clear();
    table::registerClass("TSCONTI", [this](const std::vector<rt::Value>& args) {
      data_->openArgs.push_back(args);
      return std::make_unique<RecordingTable>(data_, log_);
    });
  }
  // Unregistering keeps the factory, which holds this, from being called after the fixture is
  // gone.
  void TearDown() override { table::unregisterClass("TSCONTI"); }

  void rows(const std::vector<DiscountRow>& rs) {
    for (const DiscountRow& r : rs)
      testing::addDiscount(*data_, r);
  }
  // SCONTO of the answer without its blanks, and NSCONTO.
  std::pair<std::string, double> run(const DiscountQuery& q) {
    // The array is read at 1 and 2, counted from 1 as px_array_get does below. SCONTO is trimmed
    // because it comes back padded to its 15-wide field.
    rt::Value v = sconto(q).toValue();
    EXPECT_EQ(v.asArray()->size(), 2u);
    return {std::string(rt::trimRight(v.asArray()->at(1).asString())),
            v.asArray()->at(2).asNumber()};
  }
  // The match includes the colon, so "ART" does not match a logged "FART:..." entry.
  bool sought(const std::string& order) {
    for (const std::string& s : log_)
      if (s.starts_with(order + ":")) return true;
    return false;
  }

  std::shared_ptr<testing::MemoryTableData> data_;
  std::vector<std::string> log_;
};

// The default empty group means that no group pass can run.
DiscountQuery sale(std::string_view group = "") {
  return {"V", kCustomer, group, kSupplier, kCategory, kType, kArticle};
}

// Rows of the customer ROSSI, one of each kind, SCONTO naming the kind.
const DiscountRow kArt{"C", "ROSSI", "", "", "", "A100", "art", 10};
// The fields are TIPO, CODICE, FORN, COD_M, COD_T, ARTICOLO, SCONTO and NSCONTO. Each NSCONTO
// equals its kind's weight, for example 7 for supplier+category+type.
const DiscountRow kFornCatTipo{"C", "ROSSI", "ACME", "VITI", "INOX", "", "forn+cat+tipo", 7};
const DiscountRow kFornCat{"C", "ROSSI", "ACME", "VITI", "", "", "forn+cat", 6};
const DiscountRow kTipoForn{"C", "ROSSI", "ACME", "", "INOX", "", "tipo+forn", 5};
const DiscountRow kForn{"C", "ROSSI", "ACME", "", "", "", "forn", 4};
const DiscountRow kCatTipo{"C", "ROSSI", "", "VITI", "INOX", "", "cat+tipo", 3};
const DiscountRow kCat{"C", "ROSSI", "", "VITI", "", "", "cat", 2};
const DiscountRow kTipo{"C", "ROSSI", "", "", "INOX", "", "tipo", 1};

// Each case drops the winner of the case before it. For example, {tipo+forn 5, forn 4, cat+tipo 3,
// tipo 1} gives tipo+forn, and no rows at all give "".
TEST_F(ScontoTest, TheRowOfHighestWeightWins) {
  struct Case {
    std::vector<DiscountRow> rows;
    const char* winner;
  } cases[] = {
      {{kForn, kArt}, "art"},
      {{kFornCatTipo, kFornCat, kTipoForn, kForn, kCatTipo, kCat, kTipo}, "forn+cat+tipo"},
      {{kFornCat, kTipoForn, kForn, kCatTipo, kCat, kTipo}, "forn+cat"},
      {{kTipoForn, kForn, kCatTipo, kTipo}, "tipo+forn"},
      {{kForn, kTipo}, "forn"},
      {{kCatTipo, kCat, kTipo}, "cat+tipo"},
      {{kCat, kTipo}, "cat"},
      {{kTipo}, "tipo"},
      {{}, ""},
  };
  // The fixture has already run SetUp once before the body. Calling it here resets the rows and
  // the log for every case.
  for (const Case& c : cases) {
    SetUp();
    rows(c.rows);
    EXPECT_EQ(run(sale()).first, c.winner) << c.winner;
  }
}

// The only seek is the article's: 1 + 30 + 20 = 51 characters, the ART key length. The supplier
// row is never sought.
TEST_F(ScontoTest, AnArticleRowEndsTheSearch) {
  rows({kForn, kArt});
  auto [sconto, nsconto] = run(sale());
  EXPECT_EQ(sconto, "art");
  EXPECT_EQ(nsconto, 10);
  EXPECT_EQ(log_, std::vector<std::string>{"ART:C" + kCustomer + kArticle});
}

// "GRP1" is passed unpadded and must still match. In the second case the customer's tipo row
// (weight 1) wins over the group's article row (weight 20), because the group pass runs only when
// the customer pass found nothing. A group of four blanks counts as blank.
TEST_F(ScontoTest, TheGroupIsSearchedOnlyWhenTheCustomerHasNoRow) {
  const DiscountRow groupArt{"G", "GRP1", "", "", "", "A100", "group art", 20};
  struct Case {
    std::vector<DiscountRow> rows;
    const char* group;
    const char* winner;
  } cases[] = {
      {{groupArt}, "GRP1", "group art"},  // the group is padded to 30
      {{groupArt, kTipo}, "GRP1", "tipo"},
      {{groupArt}, "", ""},  // a blank group: no second pass
      {{groupArt}, "    ", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    rows(c.rows);
    EXPECT_EQ(run(sale(c.group)).first, c.winner) << c.group << "/" << c.winner;
  }
}

// In the article-only case, the weight-9 row with no article is not found, because the only search
// is ART with A100. In the empty-type cases, the type segment becomes 25 blanks, so FORN finds
// forn+cat and never takes forn+cat+tipo by prefix.
TEST_F(ScontoTest, OnlyTheStepsOfFilledSegmentsRun) {
  struct Case {
    std::vector<DiscountRow> rows;
    std::string supplier, category, type;
    const char* winner;
  } cases[] = {
      // supplier and type, no category (mask 5): no supplier step
      {{kForn, kTipoForn, kTipo}, kSupplier, kBlank25, kType, "tipo+forn"},
      {{kForn, kTipo}, kSupplier, kBlank25, kType, "tipo"},
      {{kForn}, kSupplier, kBlank25, kType, ""},
      // nothing but the article: only an article row can match
      {{kForn, kCat, kTipo, {"C", "ROSSI", "", "", "", "", "blank", 9}},
       kBlank30,
       kBlank25,
       kBlank25,
       ""},
      // a blank segment given as an empty text still stands for its blanks: the row of a
      // specific type is not taken for the article without a type
      {{kFornCatTipo}, kSupplier, kCategory, "", ""},
      {{kFornCatTipo, kFornCat}, kSupplier, kCategory, "", "forn+cat"},
      {{kCatTipo}, "", kCategory, "", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    rows(c.rows);
    // The group is empty, so only the customer pass runs.
    DiscountQuery q{"V", kCustomer, "", c.supplier, c.category, c.type, kArticle};
    EXPECT_EQ(run(q).first, c.winner) << c.winner;
  }
}

// If an empty article were sought as a prefix, the B200 row (weight 12) would be found and would
// beat cat (weight 2).
TEST_F(ScontoTest, ABlankArticleMakesNoArticleSearch) {
  rows({{"C", "ROSSI", "", "", "", "B200", "other article", 12}, kCat});
  DiscountQuery q{"V", kCustomer, "", kBlank30, kCategory, kBlank25, ""};
  EXPECT_EQ(run(q).first, "cat");
  EXPECT_FALSE(sought("ART"));
}

// The first seek is "F" + supplier + supplier + article = 1 + 30 + 30 + 20 = 81 characters, the
// FART key length. The customer row for ACME and the group "GRP1" play no part in a purchase.
TEST_F(ScontoTest, APurchaseSearchesTheSupplierRowsWithFart) {
  const std::string supplier = pad("ACME", 30);
  for (const char* kind : {"A", "", "v", "VV"}) {  // anything but "V" is a purchase
    SetUp();
    rows({{"F", "ACME", "ACME", "", "", "A100", "fart", 8},
          {"C", "ACME", "", "", "", "A100", "customer art", 9}});
    DiscountQuery q{kind, supplier, "GRP1", supplier, kBlank25, kBlank25, kArticle};
    EXPECT_EQ(run(q).first, "fart") << kind;
    EXPECT_EQ(log_.front(), "FART:F" + supplier + supplier + kArticle);
    EXPECT_FALSE(sought("ART")) << kind;
  }
  // A sale never seeks FART, so the supplier's own row gives nothing here.
  SetUp();
  rows({{"F", "ACME", "ACME", "", "", "A100", "fart", 8}});
  EXPECT_EQ(run(sale()).first, "");
  EXPECT_FALSE(sought("FART"));
}

// The customer's tipo row is found, so the group pass is skipped. The bound of 16 is two passes of
// at most 1 + 3 + 2 + 2 = 8 seeks each.
TEST_F(ScontoTest, TheTableIsOpenedOnceReadOnlyAndClosed) {
  rows({kTipo});
  run(sale("GRP1"));
  EXPECT_EQ(data_->opens, 1);
  EXPECT_EQ(data_->closes, 1);
  ASSERT_EQ(data_->openArgs.size(), 1u);
  const auto& args = data_->openArgs[0];
  ASSERT_EQ(args.size(), 4u);
  EXPECT_TRUE(args[0].isNil());
  EXPECT_TRUE(args[1].isNil());
  EXPECT_TRUE(args[2].asLogic());
  EXPECT_TRUE(args[3].asLogic());
  EXPECT_LE(log_.size(), 16u);
}

// A found row comes back as stored: SCONTO padded to 15 and NSCONTO as the float 10. All-null
// arguments give the answer for no row. The test frees each value it takes out of the array as
// well as the array.
TEST_F(ScontoTest, TheExportAnswersThePairAsStored) {
  rows({kArt});
  PxValue* v = Sconto("V", kCustomer.c_str(), "", kSupplier.c_str(), kCategory.c_str(),
                      kType.c_str(), kArticle.c_str());
  ASSERT_EQ(px_array_len(v), 2);
  PxValue* s = px_array_get(v, 1);
  PxValue* n = px_array_get(v, 2);
  EXPECT_EQ(std::string(px_value_get_string(s, nullptr)), pad("art", 15));
  EXPECT_EQ(px_value_type(n), PX_FLOAT);
  EXPECT_EQ(px_value_get_float(n), 10);
  px_value_free(s);
  px_value_free(n);
  px_value_free(v);

  v = Sconto(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  s = px_array_get(v, 1);
  n = px_array_get(v, 2);
  EXPECT_STREQ(px_value_get_string(s, nullptr), "");
  EXPECT_EQ(px_value_type(n), PX_INTEGER);  // no row: the whole number 0
  EXPECT_EQ(px_value_get_integer(n), 0);
  px_value_free(s);
  px_value_free(n);
  px_value_free(v);
}

// With no class registered the open fails. That failure is reported once through the error
// capture, and the answer is the empty pair.
TEST(ScontoWithoutTableTest, AClassThatCannotBeOpenedGivesNoDiscount) {
  testing::ErrorCapture errors;
  table::unregisterClass("TSCONTI");
  rt::Value v = sconto(sale("GRP1")).toValue();
  EXPECT_EQ(v.asArray()->at(1).asString(), "");
  EXPECT_EQ(v.asArray()->at(2).type(), rt::Type::Integer);
  EXPECT_EQ(errors.errors.size(), 1u);
}

// The data directory's own TSCONTI (the embedded driver) with its sample rows: each row is
// found only as what it is, an article's row or its own combination.
TEST(ScontoOnTheDataDirectoryTest, EachRowIsFoundOnlyAsWhatItNames) {
  // The settings point cDirDati at the temporary directory, and the embedded tables are installed
  // so that sconto opens the file there.
  testing::TempDir dir;
  tables::createDataDirectory(dir.path(), true);
  frame::settings().cDirDati = dir.path();
  frame::installEmbeddedTables();
  struct Case {
    const char *kind, *who, *group, *supplier, *category, *type, *article, *sconto;
  } cases[] = {
      {"V", "C001", "", "F002", "VINI", "ROSSI", "A002", "8"},  // C001's row for A002
      // ... is no row for every article of F002
      {"V", "C001", "", "F002", "OLIO", "EXTRA", "A004", ""},
      {"V", "C001", "BAR", "F001", "CAFFE", "GRANI", "A001", "10+5"},
      // C002's row for PASTA SECCA from F001
      {"V", "C002", "", "F001", "PASTA", "SECCA", "A003", "5"},
      {"V", "C002", "", "F002", "PASTA", "SECCA", "A010", ""},  // not from another supplier
      {"V", "C002", "", "F001", "RISO", "SECCA", "A011", ""},   // nor for another category
      {"V", "C002", "RISTORANTI", "F002", "VINI", "ROSSI", "A002", "12"},  // the group's category
      {"V", "C003", "BAR", "F001", "CAFFE", "GRANI", "A001", "3"},         // the group's type
      // a purchase: the supplier's row for A003, and nothing for its other articles
      {"A", "F001", "", "F001", "PASTA", "SECCA", "A003", "20+10"},
      {"A", "F001", "", "F001", "", "", "A009", ""},
      {"A", "F001", "", "F001", "CAFFE", "GRANI", "A001", ""},
  };
  // Trace of one case: C002 has only a FORN row for F001 PASTA SECCA, so for F002 VINI the
  // customer pass finds nothing. The group RISTORANTI's CAT row for VINI then gives "12". C001
  // with the group BAR takes its own A001 row, and BAR's GRANI row is never sought.
  for (const Case& c : cases) {
    rt::Value v = sconto({c.kind, pad(c.who, 30), c.group, pad(c.supplier, 30), pad(c.category, 25),
                          pad(c.type, 25), pad(c.article, 20)})
                      .toValue();
    EXPECT_EQ(rt::trimRight(v.asArray()->at(1).asString()), c.sconto)
        << c.kind << " " << c.who << " " << c.article;
  }
  // The settings are reset so that later tests do not read the removed temporary directory.
  frame::settings() = frame::StdSettings{};
}

}  // namespace
}  // namespace px::pricing
