// The host simulator: loads the library at run time, finds every export by name, reads
// and writes nTimL through its exported address and drives a session as the host does.
//
//   hostsim [--check] [library]
//
// Without --check it prints the session for a person; with --check it also compares each
// outcome with the expected one and exits with 1 when one differs. The library defaults to
// the one beside the simulator.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/pelmarx.h"
#include "platform/runtime/dynlib.h"
#include "platform/runtime/system.h"

namespace {

// Every export the host uses, resolved by name.
struct Library {
  int32_t* nTimL = nullptr;
#define PX_EXPORT(name) decltype(&::name) name = nullptr;
#include "tools/hostsim/exports.inc"
#undef PX_EXPORT
};

bool resolve(px::rt::DynamicLibrary& dl, Library& lib) {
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

int failures = 0;
bool checking = false;

void expect(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::printf("  MISMATCH: %s\n", what.c_str());
  }
}

// The host's own VAT table: a class of callbacks over a few rows, as a host defines it.
struct VatRow {
  const char* code;
  double rate;
};
const VatRow kVat[] = {{"04 ", 4}, {"10 ", 10}, {"22 ", 22}, {"N1 ", 0}};
constexpr int kVatRows = sizeof kVat / sizeof kVat[0];
struct VatCursor {
  int row = kVatRows;
};
Library* theLib = nullptr;
int vatOpens = 0, vatCloses = 0;

void* PELMARX_CALL vatOpen(void*, const PxValue*) {
  ++vatOpens;
  return new VatCursor;
}
int32_t PELMARX_CALL vatSetOrder(void*, const char* order) {
  return std::strcmp(order, "Cod_Iva") == 0;
}
int32_t PELMARX_CALL vatSeek(void* self, const char* key) {
  auto* c = static_cast<VatCursor*>(self);
  for (c->row = 0; c->row < kVatRows; ++c->row)
    if (std::strncmp(kVat[c->row].code, key, std::strlen(key)) == 0) return 1;
  return 0;
}
PxValue* PELMARX_CALL vatFieldGet(void* self, const char* name) {
  auto* c = static_cast<VatCursor*>(self);
  double rate = c->row < kVatRows && std::strcmp(name, "ALIQUOTA") == 0 ? kVat[c->row].rate : 0;
  return theLib->px_value_float(rate);
}
void PELMARX_CALL vatClose(void*) {
  ++vatCloses;
}
void PELMARX_CALL vatRelease(void* self) {
  delete static_cast<VatCursor*>(self);
}

PxValue* text(Library& lib, const char* s) {
  return lib.px_value_string(s, -1);
}

void session(Library& lib) {
  std::printf("\n== The library is loaded ==\n");
  std::printf("  nTimL before the first call: %d\n", *lib.nTimL);
  expect(*lib.nTimL == 0, "nTimL is 0 before the first entry");

  std::printf("\n== The host hands over its standard settings (InitStd) ==\n");
  const char* names[] = {"(logic)",   "(text)",     "(text)",   "cUtente",
                         "cDirLog",   "cDirLogGen", "cDirDati", "lDecTipo1",
                         "lDecTipo0", "cListino",   "lSconti",  "lIvaInclusa"};
  PxValue* settings = lib.px_value_array(12);
  const char* texts[] = {nullptr, "VESK",  "2014",  "ROSSI", "",      "",
                         "",      nullptr, nullptr, "1",     nullptr, nullptr};
  const bool logics[] = {true,  false, false, false, false, false,
                         false, true,  false, false, true,  true};
  for (int i = 0; i < 12; ++i) {
    PxValue* v = texts[i] ? text(lib, texts[i]) : lib.px_value_logic(logics[i]);
    lib.px_array_set(settings, i + 1, v);
    lib.px_value_free(v);
    std::printf(
        "  %2d %-12s %s\n", i + 1, names[i],
        texts[i] ? (std::string("\"") + texts[i] + "\"").c_str() : (logics[i] ? ".T." : ".F."));
  }
  lib.InitStd(settings);
  lib.px_value_free(settings);
  std::printf("  nTimL after the first call: %d (the default lock wait, in seconds)\n", *lib.nTimL);
  expect(*lib.nTimL == 1, "nTimL is 1 after the first entry");

  std::printf("\n== VAT rates from the host's IVA table (IvaCod2Ali) ==\n");
  PxObjectOps ops;
  std::memset(&ops, 0, sizeof ops);
  ops.size = sizeof ops;
  ops.set_order = vatSetOrder;
  ops.seek = vatSeek;
  ops.field_get = vatFieldGet;
  ops.close = vatClose;
  ops.release = vatRelease;
  lib.px_register_table_class("IVA", vatOpen, &ops, nullptr);
  struct {
    const char* code;
    int32_t rate;
    const char* note;
  } lookups[] = {{"22", 22, "ordinary rate"},
                 {"10", 10, "reduced rate"},
                 {"04", 4, "minimum rate"},
                 {"N1", 0, "not taxable"},
                 {"99", 0, "not in the table: reads blank"}};
  for (auto& l : lookups) {
    int32_t rate = lib.IvaCod2Ali(l.code);
    std::printf("  IvaCod2Ali(\"%s\") = %d   %s\n", l.code, rate, l.note);
    expect(rate == l.rate, std::string("rate of ") + l.code);
  }
  std::printf("  the table was opened %d times and closed %d times\n", vatOpens, vatCloses);
  expect(vatOpens == 5 && vatCloses == 5, "IVA opened and closed once per lookup");

  std::printf("\n== The host changes the lock wait in place ==\n");
  *lib.nTimL = 3;
  std::printf("  nTimL := 3, reads back %d\n", *lib.nTimL);
  expect(*lib.nTimL == 3, "nTimL written in place");

  std::printf("\n== Refreshed settings (RinStd) ==\n");
  PxValue* refresh = lib.px_value_array(6);
  PxValue* dir = text(lib, "DATI");
  lib.px_array_set(refresh, 1, dir);
  lib.px_value_free(dir);
  lib.RinStd(refresh);
  lib.px_value_free(refresh);
  std::printf("  cDirDati and the five switches refreshed; the operator stays ROSSI\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0)
      checking = true;
    else
      path = argv[i];
  }
  if (path.empty()) path = px::rt::pathSeparator() == '\\' ? "pelmarx.dll" : "libpelmarx.so";
  if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos)
    path = px::rt::executableDirectory() + path;

  std::printf("Host simulator: loading %s\n", path.c_str());
  std::string error;
  auto dl = px::rt::loadLibrary(path, error);
  if (!dl) {
    std::printf("cannot load the library: %s\n", error.c_str());
    return 2;
  }
  Library lib;
  if (!resolve(*dl, lib)) return 2;
  std::printf("  every export found by name\n");
  theLib = &lib;
  session(lib);
  std::printf("\n%s\n", failures == 0 ? "Session complete." : "Session had mismatches.");
  if (checking) std::printf("hostsim: %d mismatches\n", failures);
  return checking && failures > 0 ? 1 : 0;
}
