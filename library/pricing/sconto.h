// Discount resolution over the host's discount table TSCONTI: the one discount that
// applies when an article is sold to a customer or bought from a supplier.
#pragma once

#include <string_view>

#include "platform/runtime/value.h"

namespace px::pricing {

struct DiscountQuery {
  std::string_view kind;         // "V" a sale; anything else a purchase
  std::string_view counterpart;  // owner segment of the first pass, as passed
  std::string_view group;        // the customer's group (sales only), padded to 30
  std::string_view supplier;
  std::string_view category;
  std::string_view type;
  std::string_view article;
};

// Opens TSCONTI (NIL, NIL, shared, read-only) once and looks for rows, most specific
// first, in one pass for the owner ("C" customer for a sale, "F" supplier for a purchase)
// and, for a sale with a group that is not blank, a second pass for the group ("G") that
// runs only when the first found nothing. In a pass: the article row (order "ART", for a
// purchase "FART" with the supplier before the article), weight 10; only when that misses,
// the supplier rows ("FORN": supplier+category+type 7, supplier+category 6, supplier 4),
// the category rows ("CAT": category+type 3, category 2) and the type rows ("TIPO":
// type+supplier 5, type 1), each step adding the first row it finds, and only the steps
// whose segments are filled. The row of the highest weight wins (the earlier among equal
// weights).
//
// Keys: segments are concatenated with no separator; the supplier, category, type and
// article go in as passed, but a blank one always stands for its whole width of blanks
// (so an empty argument cannot match, as a prefix, the rows of a filled segment), and a
// blank article makes no article search (an article row has a code; an empty code would
// match any row of the owner).
//
// Answers SCONTO and NSCONTO of the winning row as stored, or "" and the whole number 0 when
// no row applies. A table that cannot be opened reads as holding nothing.
struct DiscountPair {
  rt::Value text = rt::Value::string("");     // SCONTO
  rt::Value percent = rt::Value::integer(0);  // NSCONTO
  // The array {SCONTO, NSCONTO}, as the host receives it.
  rt::Value toValue() const;
};
DiscountPair sconto(const DiscountQuery& query);

}  // namespace px::pricing
