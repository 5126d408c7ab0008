// The pricing exports.
#include "include/pelmarx.h"
#include "library/frame/startup.h"
#include "library/pricing/iva.h"

extern "C" {

PELMARX_API int32_t PELMARX_CALL IvaCod2Ali(const char* code) {
  return px::frame::entry("IvaCod2Ali", int32_t{0},
                          [&] { return px::pricing::ivaCod2Ali(code ? code : ""); });
}

}  // extern "C"
