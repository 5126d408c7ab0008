// The host simulator's view of the library: every export the host uses, resolved by name
// from the loaded library, as the host does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pelmarx.h"
#include "platform/runtime/dynlib.h"

namespace hostsim {

// Every export the host uses, resolved by name.
struct Library {
  int32_t* nTimL = nullptr;
#define PX_EXPORT(name) decltype(&::name) name = nullptr;
#include "tools/hostsim/exports.inc"
#undef PX_EXPORT
};

inline bool resolve(px::rt::DynamicLibrary& dl, Library& lib) {
  bool ok = true;
  lib.nTimL = static_cast<int32_t*>(dl.symbol("nTimL"));
  if (!lib.nTimL) {
    std::printf("  missing export: nTimL\n");
    ok = false;
  }
#define PX_EXPORT(name)                                              \
  lib.name = reinterpret_cast<decltype(lib.name)>(dl.symbol(#name)); \
  if (!lib.name) {                                                   \
    std::printf("  missing export: %s\n", #name);                    \
    ok = false;                                                      \
  }
#include "tools/hostsim/exports.inc"
#undef PX_EXPORT
  return ok;
}

// The session on a data directory (demo.cpp): hostsim --data DIR --user OP COMMAND ...
int dataSession(Library& lib, int argc, char** argv);

}  // namespace hostsim
