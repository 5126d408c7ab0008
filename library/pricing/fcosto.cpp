#include "library/pricing/fcosto.h"

#include <string>
#include <vector>

#include "library/frame/settings.h"
#include "library/pricing/iva.h"
#include "library/pricing/sconto.h"
#include "platform/runtime/numtext.h"
#include "platform/table/table.h"

namespace px::pricing {

namespace {

// The article the value stands for: a host object, or ARTICOLI positioned by an article
// code (the table stays open in `opened` while the article is read). Only the record whose
// code is the code passed, trailing blanks aside, is the article: the seek also stops on a
// code that merely begins with it ("A" on "A001"), and a code the table does not hold is
// no article at all.
table::Table* articleOf(const rt::Value& v, table::TablePtr& opened) {
  if (v.type() == rt::Type::Object) return dynamic_cast<table::Table*>(v.asObject().get());
  if (v.type() != rt::Type::String || rt::isBlank(v.asString())) return nullptr;
  opened = table::openTable("ARTICOLI", table::kSharedReadOnly);
  opened->setOrder("Codice");
  const std::string_view code = rt::trimRight(v.asString());
  // Sought without its trailing blanks, which may make it longer than the key.
  if (!opened->seek(code) || opened->eof()) return nullptr;
  if (rt::trimRight(opened->fieldGet("CODICE").asString()) != code) return nullptr;
  return opened.get();
}

// The name of the article's field of the counterpart's price list: "Listino" followed by
// the list number without its blanks, or by "1" when there is none. A list number stored
// as a number gives its digits.
std::string listField(const rt::Value& listino) {
  std::string number;
  if (listino.type() == rt::Type::Integer || listino.type() == rt::Type::Float) {
    if (listino.asNumber() != 0) number = rt::trimBlanks(rt::strNumber(listino.asNumber(), 0));
  } else {
    number = rt::trimBlanks(listino.asString());
  }
  return "Listino" + (number.empty() ? std::string("1") : number);
}

// A price that includes VAT at the rate, without it.
double withoutVat(double price, double rate) {
  if (100 + rate <= 0) return price;  // no VAT to take out of a rate of -100 or less
  return price * 100 / (100 + rate);
}

}  // namespace

Evaluation fcosto(const rt::Value& articleValue, std::string_view counterpart,
                  std::string_view kind) {
  const frame::StdSettings& settings = frame::settings();
  const bool sale = kind == "V";

  table::TablePtr anagrafi = table::openTable("ANAGRAFI", table::kSharedReadOnly);
  anagrafi->setOrder("Nome");
  anagrafi->seek(counterpart);
  std::string vatCode = anagrafi->fieldGet("COD_IVA").asString();
  const std::string piva(rt::trimRight(anagrafi->fieldGet("PIVA_N").asString()));
  const bool foreign = !piva.empty() && piva != "IT";

  double cost = 0, price = 0;
  DiscountPair discount;

  table::TablePtr articoli;
  if (table::Table* art = articleOf(articleValue, articoli)) {
    auto text = [&](const char* field) { return art->fieldGet(field).asString(); };
    auto number = [&](std::string_view field) { return art->fieldGet(field).asNumber(); };
    const double rate = number("ALI_IVA");

    if (rt::isBlank(vatCode) || ivaCod2Ali(vatCode) >= rate) vatCode = text("COD_IVA");

    if (settings.lSconti) {
      const std::string group = anagrafi->fieldGet("GRUPPO").asString();
      const std::string supplier = sale ? text("FORN_PRE") : std::string(counterpart);
      const std::string category = text("COD_M"), type = text("COD_T"), code = text("CODICE");
      discount = sconto({kind, counterpart, group, supplier, category, type, code});
    }

    if (discount.percent.asNumber() > 0) {
      price = number("LISTINO1");
      if (settings.lIvaInclusa) price = withoutVat(price, rate);
    } else if (sale) {
      const std::string listName = listField(anagrafi->fieldGet("LISTINO"));
      price = number(listName);
      if (listName == "Listino1" && settings.lIvaInclusa) price = withoutVat(price, rate);
      price = price * (100 - anagrafi->fieldGet("SCONTO").asNumber()) / 100;
    } else {
      price = number("COSTO_ULT") > 0 ? number("COSTO_ULT") : number("VALOR_M");
    }

    if (sale)
      cost = number("VALOR_M") > 0 ? number("VALOR_M") : number("COSTO_ULT");
    else
      cost = price;
  }
  if (articoli) articoli->close();
  anagrafi->close();

  return {vatCode, cost, price, discount, foreign};
}

rt::Value Evaluation::toValue() const {
  return rt::Value::array({rt::Value::string(vatCode), rt::Value::number(cost),
                           rt::Value::number(price), discount.text, discount.percent,
                           rt::Value::logic(foreign)});
}

}  // namespace px::pricing
