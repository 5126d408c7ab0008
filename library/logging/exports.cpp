// The operation-log exports.
#include "include/pelmarx.h"
#include "library/frame/startup.h"
#include "library/logging/logg.h"

extern "C" {

PELMARX_API void PELMARX_CALL LogG(const char* kind, const char* text) {
  px::frame::entryVoid("LogG", [&] { px::logging::logG(kind ? kind : "", text ? text : ""); });
}

PELMARX_API void PELMARX_CALL LogCle(void) {
  px::frame::entryVoid("LogCle", [] { px::logging::logCle(); });
}

}  // extern "C"
