// The operation-log exports.
#include "library/frame/startup.h"
#include "library/logging/logg.h"
#include "pelmarx.h"

extern "C" {

// Both answer the empty value (the NULL handle).
PELMARX_API PxValue* PELMARX_CALL LogG(const char* kind, const char* text) {
  px::frame::entryVoid("LogG", [&] { px::logging::logG(kind ? kind : "", text ? text : ""); });
  return nullptr;
}

PELMARX_API PxValue* PELMARX_CALL LogCle(void) {
  px::frame::entryVoid("LogCle", [] { px::logging::logCle(); });
  return nullptr;
}

}  // extern "C"
