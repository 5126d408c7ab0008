#include "library/frame/startup.h"

#include <cstdint>

#include "library/frame/embedded.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/error.h"

extern "C" int32_t nTimL;

namespace px::frame {

namespace {
bool isStarted = false;
bool installedDefaultHandler = false;

// Runs at unload: tells the runtime that the library goes away.
struct Unload {
  ~Unload() {
    if (!isStarted) return;
    if (installedDefaultHandler) rt::setErrorHandler({});
    isStarted = false;
  }
} unload;
}  // namespace

void ensureStarted() {
  if (isStarted) return;
  isStarted = true;
  // The library's classes and initialisers.
  installEmbeddedTables();
  nTimL = 1;
  if (!rt::errorHandlerInstalled()) {
    rt::installDefaultErrorHandler();
    installedDefaultHandler = true;
    rt::applyRegionalFormats();
  }
}

bool started() {
  return isStarted;
}

void resetForTests() {
  isStarted = false;
  installedDefaultHandler = false;
}

}  // namespace px::frame
