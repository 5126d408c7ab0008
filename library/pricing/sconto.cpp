/*
 * Finds the discount pair for a query in TSCONTI by running one pass for the counterpart, 'C' for
 * a sale and 'F' otherwise, and, for a sale with a group, a second pass for the group as 'G'. Each
 * pass first tries the article's own key, then, only if nothing was found, combinations of
 * supplier, category and type in the orders FORN, CAT and TIPO, each of which can add one weighted
 * candidate. The table is closed before ranking; the heaviest candidate wins, the first one on
 * equal weight, and no candidate gives the default pair.
 */
#include "library/pricing/sconto.h"

#include <string>
#include <vector>

#include "library/tables/layouts.h"
#include "platform/runtime/numtext.h"
#include "platform/table/table.h"

namespace px::pricing {

namespace {

// TSCONTI is opened shared and read-only, with two arguments before the flags.
constexpr table::OpenMode kDiscountsOpen{true, true, 2};

struct Candidate {
  rt::Value sconto;
  rt::Value nsconto;
  int weight;
};

// The widths of TSCONTI's key segments, as its layout gives them.
struct Widths {
  size_t owner, supplier, category, type;
};
// Read once from the TSCONTI layout on the first call and kept from then on.
const Widths& widths() {
  static const Widths w = [] {
    const tables::TableLayout& t = tables::layoutOf("TSCONTI");
    return Widths{t.width("CODICE"), t.width("FORN"), t.width("COD_M"), t.width("COD_T")};
  }();
  return w;
}

// A segment as it goes into a key: as passed, or its whole width of blanks when blank.
std::string segment(std::string_view s, size_t width) {
  return rt::isBlank(s) ? std::string(width, ' ') : std::string(s);
}

class Search {
 public:
  Search(table::Table& t, const DiscountQuery& q) : table_(t), q_(q) {}

  std::vector<Candidate> candidates;

  // A key is the owner kind, then the owner, then the segments; an article hit weighs 10, more
  // than any segment key.
  void pass(char ownerKind, const std::string& owner) {
    std::string head = std::string(1, ownerKind) + owner;
    const Widths& w = widths();
    const std::string supplier = segment(q_.supplier, w.supplier);
    const std::string category = segment(q_.category, w.category);
    const std::string type = segment(q_.type, w.type);
    const std::string noSupplier(w.supplier, ' ');
    const std::string noCategory(w.category, ' ');
    const std::string noType(w.type, ' ');
    const bool hasSupplier = !rt::isBlank(q_.supplier);
    const bool hasCategory = !rt::isBlank(q_.category);
    const bool hasType = !rt::isBlank(q_.type);

    if (candidates.empty() && !rt::isBlank(q_.article)) {
      if (ownerKind == 'F')
        attempt("FART", {{head + supplier + std::string(q_.article), 10}});
      else
        attempt("ART", {{head + std::string(q_.article), 10}});
    }
    // Any candidate so far, from this pass or the counterpart's, ends the pass, so the group pass
    // adds nothing once the counterpart has matched.
    if (!candidates.empty()) return;

    // Bits 4, 2 and 1 mark supplier, category and type as present; with all three, FORN, CAT and
    // TIPO can each add a candidate weighted 7, 3 and 5, and 7 wins, while with supplier and type
    // only the mask is 5 and FORN and CAT are skipped.
    int mask = (hasSupplier ? 4 : 0) + (hasCategory ? 2 : 0) + (hasType ? 1 : 0);
    if (mask == 7 || mask == 6 || mask == 4)
      attempt("FORN", {{head + supplier + category + type, mask},
                       {head + supplier + category + noType, 6},
                       {head + supplier + noCategory + noType, 4}});
    mask = (hasCategory ? 2 : 0) + (hasType ? 1 : 0);
    if (mask == 3 || mask == 2)
      attempt("CAT", {{head + category + type, mask}, {head + category + noType, 2}});
    mask = (hasSupplier ? 4 : 0) + (hasType ? 1 : 0);
    if (mask == 5 || mask == 1)
      attempt("TIPO", {{head + type + supplier, mask}, {head + type + noSupplier, 1}});
  }

 private:
  struct Seek {
    std::string key;
    int weight;
  };
  // Selects the order and seeks the keys in turn; the first hit adds a candidate.
  void attempt(std::string_view order, const std::vector<Seek>& seeks) {
    table_.setOrder(order);
    for (const Seek& s : seeks) {
      if (table_.seek(s.key)) {
        candidates.push_back({table_.fieldGet("SCONTO"), table_.fieldGet("NSCONTO"), s.weight});
        return;
      }
    }
  }

  table::Table& table_;
  const DiscountQuery& q_;
};

}  // namespace

rt::Value DiscountPair::toValue() const {
  return rt::Value::array({text, percent});
}

DiscountPair sconto(const DiscountQuery& q) {
  const bool sale = q.kind == "V";
  const int passes = sale && !rt::isBlank(q.group) ? 2 : 1;
  table::TablePtr t = table::openTable("TSCONTI", kDiscountsOpen);
  Search search(*t, q);
  search.pass(sale ? 'C' : 'F', std::string(q.counterpart));
  // The group is padded to the owner width, while the counterpart goes in as passed.
  if (passes == 2) search.pass('G', rt::padRight(q.group, widths().owner));
  t->close();

  const Candidate* best = nullptr;
  for (const Candidate& c : search.candidates)
    if (!best || c.weight > best->weight) best = &c;
  if (!best) return {};
  return {best->sconto, best->nsconto};
}

}  // namespace px::pricing
