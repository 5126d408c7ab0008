// The lock register's exports.
#include "library/frame/handles.h"
#include "library/frame/startup.h"
#include "library/locking/locks.h"
#include "pelmarx.h"

using px::frame::entry;
using px::frame::entryVoid;

extern "C" {

// Locks a record of a host table object and answers bRec's upper-cased text as a new handle the
// caller owns, or null when an error reaches the handler. A null cNota is taken as empty.
PELMARX_API PxValue* PELMARX_CALL BRec(PxObject* oTab, uint32_t nRec, int32_t nTim,
                                       const char* cNota) {
  return entry("BRec", static_cast<PxValue*>(nullptr), [&] {
    auto t = px::frame::hostObject(oTab, "BRec");
    return px::frame::newHandle(
        px::rt::Value::string(px::locking::bRec(*t, nRec, nTim, cNota ? cNota : "")));
  });
}

PELMARX_API int32_t PELMARX_CALL URec(PxObject* oTab, uint32_t nRec) {
  // An error answers 1, the same value a completed unlock answers.
  return entry("URec", int32_t{1}, [&] {
    auto t = px::frame::hostObject(oTab, "URec");
    return px::locking::uRec(*t, nRec) ? 1 : 0;
  });
}

PELMARX_API PxValue* PELMARX_CALL BMRec(PxObject* oTab, int32_t nTim, const char* cNota) {
  return entry("BMRec", static_cast<PxValue*>(nullptr), [&] {
    auto t = px::frame::hostObject(oTab, "BMRec");
    return px::frame::newHandle(
        px::rt::Value::string(px::locking::bmRec(*t, nTim, cNota ? cNota : "")));
  });
}

PELMARX_API int32_t PELMARX_CALL BFile(const PxValue* uArch, int32_t nTim, int32_t lAvviso,
                                       const char* cNota) {
  // An error answers 0, which the host reads as not granted.
  return entry("BFile", int32_t{0}, [&] {
    // A null uArch is read as NIL; a foreign or freed handle raises an argument error.
    return px::locking::bFile(px::frame::valueOf(uArch, "BFile"), nTim, lAvviso != 0,
                              cNota ? cNota : "")
               ? 1
               : 0;
  });
}

PELMARX_API int32_t PELMARX_CALL UFile(const PxValue* uArch) {
  return entry("UFile", int32_t{1},
               [&] { return px::locking::uFile(px::frame::valueOf(uArch, "UFile")) ? 1 : 0; });
}

PELMARX_API void PELMARX_CALL ACLock(const char* cOper, const char* cNota) {
  // Null texts become empty, so neither reaches acLock as null.
  entryVoid("ACLock", [&] { px::locking::acLock(cOper ? cOper : "", cNota ? cNota : ""); });
}

}  // extern "C"
