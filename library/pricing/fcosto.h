// Cost and price evaluation of one article for one counterpart (customer or supplier).
#pragma once

#include <string>
#include <string_view>

#include "library/pricing/sconto.h"
#include "platform/runtime/value.h"

namespace px::pricing {

// Evaluates the article for the counterpart (the key of ANAGRAFI in the order "Nome",
// sought as passed; a counterpart missing from the register reads as blank fields). kind
// "V" is a sale, anything else a purchase. The article value is one of:
//   - an object that is a table::Table (a host article object or a table positioned on
//     the article): its fields are read by name, and the price list by the field name
//     "Listino" + list number;
//   - a text: the article code, sought in the order "Codice" of ARTICOLI (opened NIL,
//     shared, read-only, closed before returning); a code the table does not hold is an
//     article that reads blank (its VAT code blank, every amount 0), a blank code is no
//     article;
//   - anything else (NIL, the empty object, a number...): no article.
//
// The answer (the host receives it as the array {VAT code, cost, price, SCONTO, NSCONTO,
// foreign}):
//   - VAT code: the counterpart's COD_IVA when it is not blank and its rate (IVA) is
//     strictly lower than the article's ALI_IVA, else the article's COD_IVA (without an
//     article, the counterpart's);
//   - the discount pair: from sconto() when lSconti (supplier segment: the article's
//     FORN_PRE for a sale, the counterpart for a purchase), else {"", 0};
//   - price: with a table discount (NSCONTO > 0, sale or purchase) LISTINO1; for a sale
//     otherwise the counterpart's list (the field "Listino" + LISTINO without its blanks,
//     list 1 when blank; a LISTINO stored as a number gives its digits) less the counterpart's
//     general discount SCONTO in percent; for a purchase COSTO_ULT when above 0, else
//     VALOR_M. When lIvaInclusa, a price taken from list 1 has the VAT (ALI_IVA) taken out,
//     unless ALI_IVA is -100 or less, when there is no VAT to take out and the list price
//     stays;
//   - cost: for a sale VALOR_M when above 0, else COSTO_ULT; for a purchase the price;
//   - foreign: PIVA_N is not blank and is not "IT" (trailing blanks aside).
// Amounts are doubles, never rounded. Without an article cost and price are 0 and the pair
// is {"", 0}.
struct Evaluation {
  std::string vatCode;
  double cost = 0;
  double price = 0;
  DiscountPair discount;
  bool foreign = false;
  // The array {VAT code, cost, price, SCONTO, NSCONTO, foreign}, as the host receives it.
  rt::Value toValue() const;
};
Evaluation fcosto(const rt::Value& article, std::string_view counterpart, std::string_view kind);

}  // namespace px::pricing
