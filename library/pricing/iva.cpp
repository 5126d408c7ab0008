/*
 * ivaCod2Ali opens IVA on every lookup, reads ALIQUOTA at the sought code and passes it through
 * wholeNumber, so callers always get an int32_t.
 */
#include "library/pricing/iva.h"

#include <cmath>
#include <limits>

#include "platform/table/table.h"

namespace px::pricing {

namespace {
// NaN gives 0, values at or beyond the int32_t limits saturate, and the rest are cut toward zero:
// 21.9 gives 21.
int32_t wholeNumber(const rt::Value& v) {
  double x = v.asNumber();
  if (std::isnan(x)) return 0;
  if (x >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (x <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}
}  // namespace

int32_t ivaCod2Ali(std::string_view code) {
  table::TablePtr iva = table::openTable("IVA", table::kSharedReadOnly);
  iva->setOrder("Cod_Iva");
  iva->seek(code);
  int32_t rate = wholeNumber(iva->fieldGet("ALIQUOTA"));
  iva->close();
  return rate;
}

}  // namespace px::pricing
