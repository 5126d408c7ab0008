// The pricing exports.
#include "library/frame/handles.h"
#include "library/frame/startup.h"
#include "library/pricing/fcosto.h"
#include "library/pricing/iva.h"
#include "library/pricing/sconto.h"
#include "pelmarx.h"

namespace {
// A NULL text from the C caller reads as the empty text; sought as a key, the empty text lands on
// the first record in order, as the tests of IvaCod2Ali and FCosto show.
const char* orEmpty(const char* s) {
  return s ? s : "";
}
}  // namespace

extern "C" {

PELMARX_API int32_t PELMARX_CALL IvaCod2Ali(const char* code) {
  return px::frame::entry("IvaCod2Ali", int32_t{0},
                          [&] { return px::pricing::ivaCod2Ali(orEmpty(code)); });
}

PELMARX_API PxValue* PELMARX_CALL Sconto(const char* kind, const char* counterpart,
                                         const char* group, const char* supplier,
                                         const char* category, const char* type,
                                         const char* article) {
  return px::frame::entry("Sconto", static_cast<PxValue*>(nullptr), [&] {
    // The seven texts fill the query in the order kind, counterpart, group, supplier, category,
    // type, article, and the host gets the pair back as the two-element array {text, percent}.
    return px::frame::newHandle(
        px::pricing::sconto({orEmpty(kind), orEmpty(counterpart), orEmpty(group), orEmpty(supplier),
                             orEmpty(category), orEmpty(type), orEmpty(article)})
            .toValue());
  });
}

PELMARX_API PxValue* PELMARX_CALL FCosto(const PxValue* article, const char* counterpart,
                                         const char* kind) {
  return px::frame::entry("FCosto", static_cast<PxValue*>(nullptr), [&] {
    // The article comes in as a handle and is turned into its runtime value before evaluation,
    // while counterpart and kind may be NULL.
    const px::rt::Value& a = px::frame::valueOf(article, "FCosto");
    return px::frame::newHandle(
        px::pricing::fcosto(a, orEmpty(counterpart), orEmpty(kind)).toValue());
  });
}

}  // extern "C"
