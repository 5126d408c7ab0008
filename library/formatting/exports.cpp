// The formatting exports.
#include "library/formatting/formatting.h"
#include "library/frame/handles.h"
#include "library/frame/startup.h"
#include "pelmarx.h"
#include "platform/runtime/value.h"

extern "C" {

// Any non-zero showZero counts as true. The text comes back as a new value handle, which the host
// frees with px_value_free.
PELMARX_API PxValue* PELMARX_CALL NStr(double value, uint8_t type, uint8_t decimals,
                                       int32_t showZero) {
  return px::frame::entry("NStr", static_cast<PxValue*>(nullptr), [&] {
    return px::frame::newHandle(
        px::rt::Value::string(px::formatting::nstr(value, type, decimals, showZero != 0)));
  });
}

PELMARX_API PxValue* PELMARX_CALL Codice1(const char* code, int16_t width) {
  return px::frame::entry("Codice1", static_cast<PxValue*>(nullptr), [&] {
    // A null code reads as an empty one, so its next code is "1"; a width of 0 or less pads
    // nothing.
    return px::frame::newHandle(
        px::rt::Value::string(px::formatting::codice1(code ? code : "", width)));
  });
}

}  // extern "C"
