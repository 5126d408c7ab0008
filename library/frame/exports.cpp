// The frame's exports: the exported default lock wait, the class-initialisation entry and
// the standard settings.
#include "library/frame/handles.h"
#include "library/frame/settings.h"
#include "library/frame/startup.h"
#include "pelmarx.h"

extern "C" {

PELMARX_API int32_t nTimL = 0;

PELMARX_API void PELMARX_CALL PelmarxClassInit(void) {
  px::frame::entryVoid("PelmarxClassInit", [] {});
}

PELMARX_API void PELMARX_CALL InitStd(const PxValue* settings) {
  px::frame::entryVoid("InitStd",
                       [&] { px::frame::initStd(px::frame::valueOf(settings, "InitStd")); });
}

PELMARX_API void PELMARX_CALL RinStd(const PxValue* settings) {
  px::frame::entryVoid("RinStd",
                       [&] { px::frame::rinStd(px::frame::valueOf(settings, "RinStd")); });
}

}  // extern "C"
