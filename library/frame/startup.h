// The library's runtime state: started by the first entry into any export, shut down
// when the library is unloaded.
#pragma once

#include "platform/runtime/error.h"

namespace px::frame {

// Starts the runtime state on the first call: declares the library's classes, runs its
// initialisers (nTimL := 1) and, when no error handler is installed in the process,
// installs the default one and switches the date and number formats to the regional
// settings. Later calls do nothing.
void ensureStarted();
bool started();
// Forgets the started state (tests only: a fresh start in the same process).
void resetForTests();

// The body of an export: starts the runtime state, runs body, and hands any error to the
// error handling, answering fallback then. No exception ever leaves it.
template <typename R, typename Body>
R entry(const char* name, R fallback, Body&& body) noexcept {
  return rt::guarded(name, fallback, [&]() -> R {
    ensureStarted();
    return body();
  });
}

template <typename Body>
void entryVoid(const char* name, Body&& body) noexcept {
  rt::guardedVoid(name, [&] {
    ensureStarted();
    body();
  });
}

}  // namespace px::frame
