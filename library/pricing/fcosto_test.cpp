/*
 * Tests fcosto through in-memory ANAGRAFI, ARTICOLI, IVA and TSCONTI tables that the fixture
 * registers, with keys stored padded to their layout widths. Answers are read as the host array
 * from toValue, indexed from 1, and are either checked element by element or compared as text.
 * Most cases evaluate the same article twice, once as a host object standing on its record and
 * once as a code, and the two answers must agree. Open and close counters show which tables each
 * path touches, and lSconti and lIvaInclusa are set per case on top of defaults reset around each
 * test.
 */
#include "library/pricing/fcosto.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "library/frame/handles.h"
#include "library/frame/settings.h"
#include "library/tables/layouts.h"
#include "pelmarx.h"
#include "tests/support/capture.h"
#include "tests/support/pricing_tables.h"

namespace px::pricing {
namespace {

using rt::Value;
using testing::MemoryTableData;
using testing::pad;

// The evaluation as the host receives it from FCosto: the array of six.
Value answer(const Value& article, std::string_view counterpart, std::string_view kind) {
  // Element order in the array is 1 VAT code, 2 cost, 3 price, 4 SCONTO, 5 NSCONTO, 6 foreign.
  return fcosto(article, counterpart, kind).toValue();
}

// One ANAGRAFI row; every text is padded to its layout width before it is stored, which is why the
// tests pass the counterpart padded too.
struct Counterpart {
  const char* nome;
  const char* codIva;
  const char* pivaN;
  const char* gruppo;
  const char* listino;
  double sconto;
};

// One ARTICOLI row; LISTINO2, LISTINO4 and LISTINO5 are left at 0, and A5's rate of -100 reaches
// the branch of withoutVat that leaves the price as it is.
struct Article {
  const char* codice;
  const char* codIva;
  double aliIva;
  const char* fornPre;
  const char* codM;
  const char* codT;
  double listino1, listino3, costoUlt, valorM;
};

// CLI3 and CLI4 carry general discounts of 100 and 150, which drive the sale price to 0 and below;
// FOR1 and FOR2 differ only in the discount rows that name them.
const Counterpart kCounterparts[] = {
    {"CLI1", "N1", "IT", "", "3", 10}, {"CLI2", "22", "", "", "", 0},
    {"CLI3", "", "DE", "", "1", 100},  {"CLI4", "", "", "", "1", 150},
    {"CLI5", "", "", "GRP1", "", 0},   {"CLI6", "", "", "", "", 0},
    {"FOR1", "10", "FR", "", "", 0},   {"FOR2", "10", "FR", "", "", 0},
};

const Article kArticles[] = {
    {"A1", "22", 22, "FOR1", "VITI", "INOX", 122, 200, 8, 7},
    {"A2", "22", 22, "", "", "", 122, 0, 8, 0},
    {"A3", "22", 22, "", "", "", 61, 0, 0, 7},
    {"A4", "10", 10, "", "", "", 110, 0, 5, 4},
    {"A5", "XX", -100, "", "", "", 50, 0, 1, 1},  // a rate no price can include
};

// Each text field defaults to blanks of its layout width and SCONTO to 0, so a field a row leaves
// out reads as blanks, not as the empty text.
std::shared_ptr<MemoryTableData> anagrafi() {
  auto d = std::make_shared<MemoryTableData>();
  d->name = "ANAGRAFI";
  const tables::TableLayout& l = tables::layoutOf("ANAGRAFI");
  for (const char* name : {"NOME", "COD_IVA", "PIVA_N", "GRUPPO", "LISTINO"})
    d->addField(name, Value::string(std::string(l.width(name), ' ')));
  d->addField("SCONTO", Value::number(0));
  d->addOrder("NOME", [](const auto& r) { return r.at("NOME").asString(); });
  for (const Counterpart& c : kCounterparts)
    d->addRow({{"NOME", Value::string(pad(c.nome, l.width("NOME")))},
               {"COD_IVA", Value::string(pad(c.codIva, l.width("COD_IVA")))},
               {"PIVA_N", Value::string(pad(c.pivaN, l.width("PIVA_N")))},
               {"GRUPPO", Value::string(pad(c.gruppo, l.width("GRUPPO")))},
               {"LISTINO", Value::string(pad(c.listino, l.width("LISTINO")))},
               {"SCONTO", Value::number(c.sconto)}});
  return d;
}

std::shared_ptr<MemoryTableData> articoli() {
  auto d = std::make_shared<MemoryTableData>();
  d->name = "ARTICOLI";
  const tables::TableLayout& l = tables::layoutOf("ARTICOLI");
  for (const char* name : {"CODICE", "COD_IVA", "FORN_PRE", "COD_M", "COD_T"})
    d->addField(name, Value::string(std::string(l.width(name), ' ')));
  for (const char* n : {"ALI_IVA", "LISTINO1", "LISTINO2", "LISTINO3", "LISTINO4", "LISTINO5",
                        "COSTO_ULT", "VALOR_M"})
    d->addField(n, Value::number(0));
  d->addOrder("CODICE", [](const auto& r) { return r.at("CODICE").asString(); });
  for (const Article& a : kArticles)
    d->addRow({{"CODICE", Value::string(pad(a.codice, l.width("CODICE")))},
               {"COD_IVA", Value::string(pad(a.codIva, l.width("COD_IVA")))},
               {"ALI_IVA", Value::number(a.aliIva)},
               {"FORN_PRE", Value::string(pad(a.fornPre, l.width("FORN_PRE")))},
               {"COD_M", Value::string(pad(a.codM, l.width("COD_M")))},
               {"COD_T", Value::string(pad(a.codT, l.width("COD_T")))},
               {"LISTINO1", Value::number(a.listino1)},
               {"LISTINO3", Value::number(a.listino3)},
               {"COSTO_ULT", Value::number(a.costoUlt)},
               {"VALOR_M", Value::number(a.valorM)}});
  return d;
}

// Codes are stored three wide, and fcosto passes COD_IVA as read, already padded, so CLI1's "N1 "
// finds rate 0 and CLI2's "22 " finds 22.
std::shared_ptr<MemoryTableData> iva() {
  auto d = std::make_shared<MemoryTableData>();
  d->name = "IVA";
  d->addField("COD_IVA", Value::string("   "));
  d->addField("ALIQUOTA", Value::number(0));
  d->addOrder("COD_IVA", [](const auto& r) { return r.at("COD_IVA").asString(); });
  for (auto [code, rate] : {std::pair{"22 ", 22}, {"10 ", 10}, {"N1 ", 0}})
    d->addRow({{"COD_IVA", Value::string(code)}, {"ALIQUOTA", Value::number(rate)}});
  return d;
}

// The CLI1 row has NSCONTO 0, so it becomes the pair but does not move the price to list 1; the
// CLI6 row names FOR1 and no article, and the CLI6 cases show it matching a sale of A1 through
// A1's FORN_PRE.
std::shared_ptr<MemoryTableData> tsconti() {
  auto d = testing::discountTable();
  testing::addDiscount(*d, {"C", "CLI2", "", "", "", "A4", "15+5", 15});
  testing::addDiscount(*d, {"G", "GRP1", "", "", "", "A1", "20", 20});
  testing::addDiscount(*d, {"C", "CLI6", "FOR1", "", "", "", "3", 3});
  testing::addDiscount(*d, {"F", "FOR2", "FOR2", "", "", "A3", "5", 5});
  testing::addDiscount(*d, {"C", "CLI1", "", "", "", "A1", "not a number", 0});
  return d;
}

class FCostoTest : public ::testing::Test {
 protected:
  // Rebuilds all four tables and resets the settings, so counters start at 0; several tests call
  // it again per case to get fresh rows and counters.
  void SetUp() override {
    frame::settings() = frame::StdSettings{};
    anagrafi_ = anagrafi();
    articoli_ = articoli();
    iva_ = iva();
    tsconti_ = tsconti();
    testing::registerMemoryClass("ANAGRAFI", anagrafi_);
    testing::registerMemoryClass("ARTICOLI", articoli_);
    testing::registerMemoryClass("IVA", iva_);
    testing::registerMemoryClass("TSCONTI", tsconti_);
  }
  // Unregistering leaves no class behind for tests outside the fixture, such as
  // FCostoWithoutTablesTest.
  void TearDown() override {
    for (const char* c : {"ANAGRAFI", "ARTICOLI", "IVA", "TSCONTI"})
      table::unregisterClass(c);
    frame::settings() = frame::StdSettings{};
  }
  // The article as a host object: a table standing on its record.
  Value articleObject(const char* code) {
    // The code is padded to 20 like the codes passed as text, so both forms of a case stand on the
    // same record.
    auto t = std::make_shared<testing::MemoryTable>(articoli_);
    t->seek(pad(code, 20));
    return Value::object(t);
  }

  std::shared_ptr<MemoryTableData> anagrafi_, articoli_, iva_, tsconti_;
};

struct Expected {
  const char* vat;
  double cost, price;
  const char* sconto;  // without its trailing blanks
  double nsconto;
  bool foreign;
};

// Reads the array from index 1; the VAT code is compared padded to 3, the cost must be a Float
// even when whole, and SCONTO is compared without trailing blanks.
void expectResult(const Value& v, const Expected& e, const std::string& what) {
  ASSERT_TRUE(v.asArray()) << what;
  const rt::Array& a = *v.asArray();
  ASSERT_EQ(a.size(), 6u) << what;
  EXPECT_EQ(a.at(1).asString(), pad(e.vat, 3)) << what;
  EXPECT_EQ(a.at(2).type(), rt::Type::Float) << what;
  EXPECT_DOUBLE_EQ(a.at(2).asNumber(), e.cost) << what;
  EXPECT_DOUBLE_EQ(a.at(3).asNumber(), e.price) << what;
  EXPECT_EQ(rt::trimRight(a.at(4).asString()), e.sconto) << what;
  EXPECT_EQ(a.at(5).asNumber(), e.nsconto) << what;
  EXPECT_EQ(a.at(6).asLogic(), e.foreign) << what;
}

TEST_F(FCostoTest, CostAndPriceOfAnArticle) {
  // Trace of the first case: CLI1's N1 has rate 0, below A1's 22, so N1 stays; its discount row
  // has NSCONTO 0, so the sale takes Listino3 at 200 rather than list 1, with no VAT taken out,
  // less CLI1's 10%: 200 * 90 / 100 = 180; the cost is VALOR_M, 7.
  struct Case {
    const char* article;
    const char* counterpart;
    const char* kind;
    bool sconti, ivaInclusa;
    Expected expected;
  } cases[] = {
      // the counterpart's code only when its rate is strictly lower; list 3 less 10%
      {"A1", "CLI1", "V", true, true, {"N1", 7, 180, "not a number", 0, false}},
      // blank list: list 1, its VAT taken out
      {"A1", "CLI2", "V", true, true, {"22", 7, 100, "", 0, false}},
      {"A1", "CLI2", "V", true, false, {"22", 7, 122, "", 0, false}},
      // a table discount: list 1 whatever the counterpart's list, no general discount
      {"A4", "CLI2", "V", true, true, {"10", 4, 100, "15+5", 15, false}},
      {"A4", "CLI2", "V", true, false, {"10", 4, 110, "15+5", 15, false}},
      {"A4", "CLI2", "V", false, false, {"10", 4, 110, "", 0, false}},
      // the group's row, and the supplier segment of a sale is the article's FORN_PRE
      {"A1", "CLI5", "V", true, false, {"22", 7, 122, "20", 20, false}},
      {"A1", "CLI6", "V", true, false, {"22", 7, 122, "3", 3, false}},
      {"A1", "CLI6", "V", false, false, {"22", 7, 122, "", 0, false}},
      // sale cost: the average value first, else the last cost
      {"A2", "CLI2", "V", true, false, {"22", 8, 122, "", 0, false}},
      // a general discount of 100 and above: nothing clamped
      {"A1", "CLI3", "V", true, false, {"22", 7, 0, "", 0, true}},
      {"A1", "CLI4", "V", true, false, {"22", 7, -61, "", 0, false}},
      // purchase: the last cost first, else the average value; cost = price
      {"A1", "FOR1", "A", true, true, {"10", 8, 8, "", 0, true}},
      {"A2", "FOR1", "", true, true, {"10", 8, 8, "", 0, true}},
      {"A4", "FOR1", "A", true, true, {"10", 5, 5, "", 0, true}},  // 10 is not below 10
      // a purchase with a table discount takes list 1 too (the supplier is the counterpart)
      {"A3", "FOR2", "A", true, true, {"10", 50, 50, "5", 5, true}},
      {"A3", "FOR2", "A", false, true, {"10", 7, 7, "", 0, true}},
      // a counterpart missing from the register reads blank
      {"A1", "NOBODY", "V", true, true, {"22", 7, 100, "", 0, false}},
      // a rate of -100: no VAT to take out, the list price stays
      {"A5", "CLI2", "V", true, true, {"XX", 1, 50, "", 0, false}},
  };
  // For A4 with CLI2 and lIvaInclusa, the table discount of 15 selects LISTINO1 at 110 and takes
  // out 10% VAT: 110 * 100 / 110 = 100; CLI2's 22 is not below 10, so the article's code 10 is
  // kept.
  for (const Case& c : cases) {
    frame::settings().lSconti = c.sconti;
    frame::settings().lIvaInclusa = c.ivaInclusa;
    std::string what = std::string(c.article) + " " + c.counterpart + " " + c.kind +
                       (c.sconti ? " sconti" : "") + (c.ivaInclusa ? " iva" : "");
    expectResult(answer(articleObject(c.article), pad(c.counterpart, 30), c.kind), c.expected,
                 what + " (object)");
    // A3 bought from FOR2: the article row gives 5, so list 1 at 61 loses 22% VAT, 61 * 100 / 122
    // = 50, and the cost equals the price; without lSconti COSTO_ULT is 0, so VALOR_M 7 is used.
    expectResult(answer(Value::string(pad(c.article, 20)), pad(c.counterpart, 30), c.kind),
                 c.expected, what + " (code)");
  }
}

// Without an article no discount is sought and no VAT code compared, so TSCONTI and IVA are never
// opened; ARTICOLI may only be opened to be closed, and ANAGRAFI opens and closes once per case.
TEST_F(FCostoTest, WithoutAnArticleOnlyTheCounterpartCounts) {
  frame::settings().lSconti = true;
  struct Case {
    Value article;
    const char* counterpart;
    Expected expected;
  } cases[] = {
      {Value(), "CLI1", {"N1", 0, 0, "", 0, false}},
      {Value::object(nullptr), "CLI3", {"", 0, 0, "", 0, true}},
      {Value::number(3), "FOR1", {"10", 0, 0, "", 0, true}},
      {Value::string(""), "CLI1", {"N1", 0, 0, "", 0, false}},
  };
  // An object holding no table, a number and the empty text all count as no article; CLI3 has a
  // blank COD_IVA, hence the empty VAT code.
  for (const Case& c : cases) {
    expectResult(answer(c.article, pad(c.counterpart, 30), "V"), c.expected, c.counterpart);
    EXPECT_EQ(c.expected.nsconto, 0);
  }
  EXPECT_EQ(tsconti_->opens, 0);
  EXPECT_EQ(iva_->opens, 0);
  EXPECT_EQ(articoli_->opens, articoli_->closes);
  EXPECT_EQ(anagrafi_->opens, 4);
  EXPECT_EQ(anagrafi_->closes, 4);
}

// The six elements as text, to compare two results.
std::string resultText(const Value& v) {
  std::string out;
  for (size_t i = 1; i <= v.asArray()->size(); ++i)
    out += "[" + rt::toText(v.asArray()->at(i)) + "]";
  return out;
}

// A code sent as text must answer like the matching host object, or like NIL when it names no
// article; seeking "A" stops on A1, but the trimmed CODICE differs, so it is rejected.
TEST_F(FCostoTest, OnlyAnExactArticleCodeIsAnArticle) {
  frame::settings().lSconti = true;
  frame::settings().lIvaInclusa = true;
  struct Case {
    std::string code;
    const char* article;  // the article it stands for, nullptr for none
  } cases[] = {
      {"A1", "A1"},
      {pad("A1", 20), "A1"},
      {"A1   ", "A1"},           // trailing blanks aside
      {"A", nullptr},            // the beginning of A1's code
      {"ZZZZ", nullptr},         // not in the table
      {pad("ZZ", 20), nullptr},  //
      {pad("A1", 21), "A1"},     // wider than the field, blanks only
      {"A1X", nullptr},          // longer than A1's code
      {" A1", nullptr},          // a leading blank is part of the code
  };
  // CLI2 ends with the article's VAT code and FOR1 with its own, so comparing the two paths also
  // shows whether an article was found.
  for (const char* counterpart : {"CLI2", "FOR1"}) {
    for (const char* kind : {"V", "A"}) {
      for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.code + "' for " + counterpart + " " + kind);
        Value expected =
            answer(c.article ? articleObject(c.article) : Value(), pad(counterpart, 30), kind);
        EXPECT_EQ(resultText(answer(Value::string(c.code), pad(counterpart, 30), kind)),
                  resultText(expected));
      }
    }
  }
  // Without an article element 1 is the counterpart's own code; ARTICOLI was looked in and
  // closed.
  const int opens = articoli_->opens, closes = articoli_->closes;
  // ZZZZ is not in ARTICOLI, so CLI2's own code 22 is the VAT code even though it is not below any
  // article rate.
  expectResult(answer(Value::string("ZZZZ"), pad("CLI2", 30), "V"), {"22", 0, 0, "", 0, false},
               "CLI2");
  EXPECT_EQ(articoli_->opens, opens + 1);
  EXPECT_EQ(articoli_->closes, closes + 1);
}

// CLI2 is the second row, hence rows[1], and its LISTINO is replaced per case; only the field name
// Listino1 has the VAT taken out, 122 * 100 / 122 = 100, while list 3 stays at 200.
TEST_F(FCostoTest, TheCounterpartsPriceList) {
  // CLI2: no table discount, general discount 0; A1: list 1 122 (VAT 22 included), list 3 200
  frame::settings().lIvaInclusa = true;
  struct Case {
    Value listino;
    double price;
  } cases[] = {
      {Value::string("3"), 200},  {Value::string("3 "), 200},  // a wider field
      {Value::string(" 3"), 200}, {Value::string("1 "), 100},  // still list 1: VAT out
      {Value::string("  "), 100}, {Value::string(""), 100},
      {Value::integer(3), 200},   {Value::number(3), 200},  // stored as a number
      {Value::integer(0), 100},   {Value(), 100},
      {Value::string("7"), 0},  // a list the article has not: its field reads as nothing
  };
  for (const Case& c : cases) {
    // SetUp rebuilds the tables for each case and resets the settings, so lIvaInclusa has to be
    // set again after it.
    SetUp();
    frame::settings().lIvaInclusa = true;
    anagrafi_->rows[1]["LISTINO"] = c.listino;
    Value v = answer(articleObject("A1"), pad("CLI2", 30), "V");
    EXPECT_DOUBLE_EQ(v.asArray()->at(3).asNumber(), c.price) << "'" << rt::toText(c.listino) << "'";
  }
}

// IVA is opened only when the counterpart has a VAT code of its own, and TSCONTI only with
// lSconti; ANAGRAFI and ARTICOLI open and close once on every path.
TEST_F(FCostoTest, TheTablesItOpensAndCloses) {
  struct Case {
    const char* counterpart;
    bool sconti;
    int ivaOpens, tscontiOpens;
  } cases[] = {
      {"CLI1", true, 1, 1},
      {"CLI6", true, 0, 1},  // no VAT code of its own: IVA is not opened
      {"CLI1", false, 1, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    frame::settings().lSconti = c.sconti;
    answer(Value::string(pad("A1", 20)), pad(c.counterpart, 30), "V");
    EXPECT_EQ(anagrafi_->opens, 1) << c.counterpart;
    EXPECT_EQ(anagrafi_->closes, 1);
    EXPECT_EQ(articoli_->opens, 1);
    EXPECT_EQ(articoli_->closes, 1);
    EXPECT_EQ(iva_->opens, c.ivaOpens) << c.counterpart;
    EXPECT_EQ(iva_->closes, c.ivaOpens);
    EXPECT_EQ(tsconti_->opens, c.tscontiOpens) << c.counterpart;
    EXPECT_EQ(tsconti_->closes, c.tscontiOpens);
    // ANAGRAFI's open arguments are NIL, then true and true for shared and read-only.
    ASSERT_EQ(anagrafi_->openArgs.size(), 1u);
    const auto& args = anagrafi_->openArgs[0];
    ASSERT_EQ(args.size(), 3u);
    EXPECT_TRUE(args[0].isNil());
    EXPECT_TRUE(args[1].asLogic());
    EXPECT_TRUE(args[2].asLogic());
  }
}

// CLI1 is the first row; PIVA_N is compared case-sensitively after only trailing blanks are
// trimmed, so "it", "I " and "ITA" are foreign while "  " and "" are not.
TEST_F(FCostoTest, TheForeignFlag) {
  struct Case {
    const char* pivaN;
    bool foreign;
  } cases[] = {{"IT", false}, {"  ", false}, {"", false},  {"DE", true},
               {"it", true},  {"I ", true},  {"ITA", true}};
  for (const Case& c : cases) {
    SetUp();
    anagrafi_->rows[0]["PIVA_N"] = Value::string(c.pivaN);
    rt::Value v = answer(Value(), pad("CLI1", 30), "V");
    EXPECT_EQ(v.asArray()->at(6).asLogic(), c.foreign) << "'" << c.pivaN << "'";
  }
}

// Goes through the C entry, and the test frees each handle it gets from px_value_string, FCosto
// and px_array_get; A4 for CLI2 with lSconti and no VAT included takes list 1 at 110 through its
// table discount.
TEST_F(FCostoTest, TheExportTakesAHostObjectOrACode) {
  frame::settings().lSconti = true;
  PxValue* code = px_value_string(pad("A4", 20).c_str(), -1);
  PxValue* result = FCosto(code, pad("CLI2", 30).c_str(), "V");
  ASSERT_EQ(px_array_len(result), 6);
  PxValue* price = px_array_get(result, 3);
  EXPECT_DOUBLE_EQ(px_value_get_float(price), 110);
  px_value_free(price);
  px_value_free(result);
  px_value_free(code);

  result = FCosto(nullptr, nullptr, nullptr);  // NULL texts read as empty
  ASSERT_EQ(px_array_len(result), 6);
  PxValue* vat = px_array_get(result, 1);
  EXPECT_STREQ(px_value_get_string(vat, nullptr), "N1 ");  // an empty key: the first in order
  px_value_free(vat);
  px_value_free(result);
}

// Outside the fixture no class is registered, so every table fails to open and reports an error,
// yet the answer still has six elements with blank fields; the settings are reset by hand because
// there is no TearDown.
TEST(FCostoWithoutTablesTest, TablesThatCannotBeOpenedReadBlank) {
  testing::ErrorCapture errors;
  frame::settings().lSconti = true;
  rt::Value v = answer(rt::Value::string(pad("A1", 20)), pad("CLI1", 30), "V");
  ASSERT_EQ(v.asArray()->size(), 6u);
  EXPECT_EQ(v.asArray()->at(1).asString(), "");
  EXPECT_EQ(v.asArray()->at(3).asNumber(), 0);
  EXPECT_FALSE(errors.errors.empty());
  frame::settings() = frame::StdSettings{};
}

}  // namespace
}  // namespace px::pricing
