// The host simulator: loads the library at run time, finds every export by name, reads
// and writes nTimL through its exported address and drives a session as the host does.
//
//   hostsim [--check] [library]
//   hostsim --version [library]
//   hostsim [--library PATH] --data DIR --user OPERATOR COMMAND ...   (see demo.cpp)
//
// Without --check it prints the session for a person; with --check it also compares each
// outcome with the expected one and exits with 1 when one differs. The library defaults to
// the one beside the simulator. --version prints the simulator's version and the version
// that the library answers (px_version), when it can be loaded.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pelmarx.h"
#include "platform/runtime/dynlib.h"
#include "platform/runtime/system.h"
#include "px_version.h"
#include "tools/hostsim/library.h"

namespace {

using hostsim::Library;
using hostsim::resolve;

// Counts the mismatches reported by expect; main turns a nonzero count into exit status 1, but
// only under --check.
int failures = 0;
bool checking = false;

// Records a mismatch without stopping the session, so every later step still runs and prints.
void expect(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::printf("  MISMATCH: %s\n", what.c_str());
  }
}

// The host's own VAT table: a class of callbacks over a few rows, as a host defines it.
struct VatRow {
  // Matched by prefix against the looked-up code, so the trailing space in each code is never
  // compared when the key is two characters long.
  const char* code;
  double rate;
};
// Rates are whole numbers stored as doubles because they are returned to the library as float
// values.
const VatRow kVat[] = {{"04 ", 4}, {"10 ", 10}, {"22 ", 22}, {"N1 ", 0}};
constexpr int kVatRows = sizeof kVat / sizeof kVat[0];
struct VatCursor {
  // Starts past the last row, meaning "no row"; vatFieldGet then answers 0 until a seek finds a
  // row.
  int row = kVatRows;
};
// Set by main before the session, because the field callbacks build their answers through the
// loaded library's value constructors and get no library handle of their own.
Library* theLib = nullptr;
// Counted so the session can check that each IvaCod2Ali call opens and closes the table exactly
// once.
int vatOpens = 0, vatCloses = 0;

// Ignores the context and parameters: every open gets a fresh cursor, freed by vatRelease, not
// vatClose.
void* PELMARX_CALL vatOpen(void*, const PxValue*) {
  ++vatOpens;
  return new VatCursor;
}
// Accepts only the exact, case-sensitive order name "Cod_Iva"; any other order is answered with 0.
int32_t PELMARX_CALL vatSetOrder(void*, const char* order) {
  return std::strcmp(order, "Cod_Iva") == 0;
}
// Compares only strlen(key) characters, so "22" matches the row "22 ". For "99" no row matches,
// the loop leaves row at kVatRows and the later field read yields 0, the blank rate.
int32_t PELMARX_CALL vatSeek(void* self, const char* key) {
  auto* c = static_cast<VatCursor*>(self);
  for (c->row = 0; c->row < kVatRows; ++c->row)
    if (std::strncmp(kVat[c->row].code, key, std::strlen(key)) == 0) return 1;
  return 0;
}
// Only ALIQUOTA is a known field; any other name, or no positioned row, reads as 0.
PxValue* PELMARX_CALL vatFieldGet(void* self, const char* name) {
  auto* c = static_cast<VatCursor*>(self);
  double rate = c->row < kVatRows && std::strcmp(name, "ALIQUOTA") == 0 ? kVat[c->row].rate : 0;
  return theLib->px_value_float(rate);
}
// Only counts; the cursor itself is deleted in vatRelease.
void PELMARX_CALL vatClose(void*) {
  ++vatCloses;
}
void PELMARX_CALL vatRelease(void* self) {
  delete static_cast<VatCursor*>(self);
}

// Returns true when equal ignoring ASCII case, unlike the C strcasecmp, which returns 0 for equal.
// The loop stops at the shorter string, so "Nome" vs "NOMEX" ends with 0 against 'X' and gives
// false.
bool strcasecmp_ascii(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) !=
        std::toupper(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

// The host's own small tables of pricing, as classes of callbacks: each row a list of
// (field, text or number), each order the fields its key concatenates.
struct Field {
  const char* name;
  // A null text marks a numeric field; keyOf skips it and the end-of-file blank for it is 0.
  const char* text;  // nullptr: a number
  double number;
};
struct HostRows {
  const char* className;
  std::vector<std::vector<Field>> rows;
  // Each order name maps to the fields whose texts are concatenated to form that order's key.
  std::vector<std::pair<std::string, std::vector<std::string>>> orders;
  // Counted by hostOpen and hostClose so the session can check one open and one close per library
  // call.
  int opens = 0, closes = 0;
};
struct HostCursor {
  HostRows* table;
  std::string order;
  // Also the state after a failed seek, which hostEof reports as end-of-file.
  int row = -1;  // -1: end-of-file
};
// Truncates as well as pads: resize cuts a longer string to n characters.
std::string pad(const char* s, size_t n) {
  std::string out(s);
  out.resize(n, ' ');
  return out;
}
// Field names are matched ignoring case; the first match wins and nullptr means the row lacks it.
const Field* findField(const std::vector<Field>& row, const char* name) {
  for (const Field& f : row)
    if (strcasecmp_ascii(f.name, name)) return &f;
  return nullptr;
}

// The order is also matched ignoring case. An unknown order yields an empty key for every row.
// Example: TSCONTI order ART gives "F" + ACME padded to 30 + VITE-M6 padded to 20, a 51-character
// key.
std::string keyOf(const HostCursor& c, int row) {
  for (auto& [name, fields] : c.table->orders) {
    if (!strcasecmp_ascii(name.c_str(), c.order.c_str())) continue;
    std::string key;
    for (const std::string& f : fields)
      if (const Field* v = findField(c.table->rows[row], f.c_str())) key += v->text ? v->text : "";
    return key;
  }
  return {};
}
void* PELMARX_CALL hostOpen(void* ctx, const PxValue*) {
  auto* t = static_cast<HostRows*>(ctx);
  ++t->opens;
  // Requires the table to have at least one order; the cursor starts in the first one and at
  // end-of-file.
  return new HostCursor{t, t->orders.front().first};
}
int32_t PELMARX_CALL hostSetOrder(void* self, const char* order) {
  // Stores any name and always succeeds; an unknown name only shows later as empty keys in keyOf.
  static_cast<HostCursor*>(self)->order = order;
  return 1;
}
int32_t PELMARX_CALL hostSeek(void* self, const char* key) {
  auto* c = static_cast<HostCursor*>(self);
  std::vector<int> rows;
  for (int r = 0; r < static_cast<int>(c->table->rows.size()); ++r)
    rows.push_back(r);
  // The rows are re-sorted by the current order's key on every seek, with keys rebuilt at each
  // comparison; stable_sort keeps equal keys in table order, so the first such row in the table
  // wins.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](int a, int b) { return keyOf(*c, a) < keyOf(*c, b); });
  // Cleared first so a failed seek leaves the cursor at end-of-file rather than on an earlier row.
  c->row = -1;
  for (int r : rows)
    if (keyOf(*c, r).compare(0, std::strlen(key), key) == 0) {
      c->row = r;
      return 1;
    }
  return 0;
}
int32_t PELMARX_CALL hostEof(void* self) {
  return static_cast<HostCursor*>(self)->row < 0;
}
PxValue* PELMARX_CALL hostFieldGet(void* self, const char* name) {
  auto* c = static_cast<HostCursor*>(self);
  // The first row serves as the table's shape, giving the type and width of a field when there is
  // no current row.
  const std::vector<Field>& shape = c->table->rows.front();
  const Field* f = c->row >= 0 ? findField(c->table->rows[c->row], name) : nullptr;
  // A blank text has as many spaces as the first row's text. A number, or a name no row has, reads
  // as 0.
  if (!f) {  // end-of-file: the blank of the field's type
    const Field* s = findField(shape, name);
    if (s && s->text)
      return theLib->px_value_string(std::string(std::strlen(s->text), ' ').c_str(), -1);
    return theLib->px_value_float(0);
  }
  return f->text ? theLib->px_value_string(f->text, -1) : theLib->px_value_float(f->number);
}
void PELMARX_CALL hostClose(void* self) {
  ++static_cast<HostCursor*>(self)->table->closes;
}
void PELMARX_CALL hostRelease(void* self) {
  delete static_cast<HostCursor*>(self);
}
// Zeroing first leaves every operation not set here null; size tells the receiver which layout it
// was given.
PxObjectOps hostOps() {
  PxObjectOps ops;
  std::memset(&ops, 0, sizeof ops);
  ops.size = sizeof ops;
  ops.set_order = hostSetOrder;
  ops.seek = hostSeek;
  ops.eof = hostEof;
  ops.field_get = hostFieldGet;
  ops.close = hostClose;
  ops.release = hostRelease;
  return ops;
}

// Frees the value after copying its text, so callers can wrap a call that returns a new value in
// one expression.
std::string textOf(Library& lib, PxValue* v) {
  std::string s = lib.px_value_get_string(v, nullptr);
  lib.px_value_free(v);
  return s;
}

void pricingSession(Library& lib) {
  std::printf("\n== Amounts and codes as text (NStr, Codice1) ==\n");
  // Set before the NStr cases, whose expected texts use ',' for decimals and '.' for thousands.
  lib.px_set_decimal_separator(',');
  struct {
    double value;
    uint8_t type, decimals;
    int32_t showZero;
    const char* text;
  } amounts[] = {{1234567.891, 0, 2, 0, "1.234.567,89"},
                 {-1234567.891, 0, 2, 0, "-1.234.567,89"},
                 {999.996, 0, 2, 0, "1.000,00"},
                 {123456, 0, 0, 0, "123.456"},
                 {12.5, 1, 9, 0, "12,50"},
                 {0, 0, 2, 1, "0,00"},
                 {0, 0, 2, 0, ""}};
  for (auto& a : amounts) {
    std::string t = textOf(lib, lib.NStr(a.value, a.type, a.decimals, a.showZero));
    std::printf("  NStr(%.3f, %d, %d, %s) = '%s'\n", a.value, a.type, a.decimals,
                a.showZero ? ".T." : ".F.", t.c_str());
    expect(t == a.text, std::string("NStr text ") + a.text);
  }
  struct {
    const char* code;
    int16_t width;
    const char* next;
  } codes[] = {{"000123", 6, "   124"}, {"000123", 0, "124"}, {"", 5, "    1"}};
  for (auto& c : codes) {
    std::string t = textOf(lib, lib.Codice1(c.code, c.width));
    std::printf("  Codice1('%s', %d) = '%s'\n", c.code, c.width, t.c_str());
    expect(t == c.next, std::string("Codice1 of '") + c.code + "'");
  }

  std::printf("\n== Discounts, cost and price from the host's tables (Sconto, FCosto) ==\n");
  // Static so that the c_str pointers stored in the static tables below stay valid for as long as
  // the tables do.
  static std::string rossi = pad("ROSSI", 30), acme = pad("ACME", 30), none30 = pad("", 30),
                     viti = pad("VITI", 25), inox = pad("INOX", 25), none25 = pad("", 25),
                     art = pad("VITE-M6", 20), blank20 = pad("", 20);
  // Static so the context pointer handed to the table-class registration stays valid after this
  // function returns.
  static HostRows anagrafi{"ANAGRAFI",
                           {{{"NOME", rossi.c_str(), 0},
                             {"COD_IVA", "22 ", 0},
                             {"PIVA_N", "IT", 0},
                             {"GRUPPO", none30.c_str(), 0},
                             {"LISTINO", "2", 0},
                             {"SCONTO", nullptr, 10}},
                            {{"NOME", acme.c_str(), 0},
                             {"COD_IVA", "N1 ", 0},
                             {"PIVA_N", "DE", 0},
                             {"GRUPPO", none30.c_str(), 0},
                             {"LISTINO", " ", 0},
                             {"SCONTO", nullptr, 0}}},
                           {{"Nome", {"NOME"}}}};
  static HostRows tsconti{"TSCONTI",
                          {{{"TIPO", "F", 0},
                            {"CODICE", acme.c_str(), 0},
                            {"FORN", acme.c_str(), 0},
                            {"COD_M", none25.c_str(), 0},
                            {"COD_T", none25.c_str(), 0},
                            {"ARTICOLO", art.c_str(), 0},
                            {"SCONTO", "30+5           ", 0},
                            {"NSCONTO", nullptr, 33.5}}},
                          {{"ART", {"TIPO", "CODICE", "ARTICOLO"}},
                           {"FART", {"TIPO", "CODICE", "FORN", "ARTICOLO"}},
                           {"FORN", {"TIPO", "CODICE", "FORN", "COD_M", "COD_T"}},
                           {"CAT", {"TIPO", "CODICE", "COD_M", "COD_T"}},
                           {"TIPO", {"TIPO", "CODICE", "COD_T", "FORN"}}}};
  static HostRows article{"ARTICOLO",
                          {{{"CODICE", art.c_str(), 0},
                            {"COD_IVA", "22 ", 0},
                            {"ALI_IVA", nullptr, 22},
                            {"FORN_PRE", acme.c_str(), 0},
                            {"COD_M", viti.c_str(), 0},
                            {"COD_T", inox.c_str(), 0},
                            {"LISTINO1", nullptr, 1.22},
                            {"LISTINO2", nullptr, 1.10},
                            {"COSTO_ULT", nullptr, 0.40},
                            {"VALOR_M", nullptr, 0.38}}},
                          {{"Codice", {"CODICE"}}}};
  PxObjectOps ops = hostOps();
  lib.px_register_table_class("ANAGRAFI", hostOpen, &ops, &anagrafi);
  lib.px_register_table_class("TSCONTI", hostOpen, &ops, &tsconti);
  // Positioned on row 0 in the order Codice. It lives on this stack frame, so close and release
  // are cleared below and the object never deletes it.
  HostCursor articleCursor{&article, "Codice", 0};
  PxObjectOps articleOps = hostOps();
  articleOps.close = nullptr;
  articleOps.release = nullptr;
  PxObject* object = lib.px_object_new(&articleOps, &articleCursor);
  PxValue* articleValue = lib.px_value_object(object);

  // The result is a library array, read with 1-based indexes: element 1 is the discount text and
  // element 2 its numeric value.
  PxValue* pair =
      lib.Sconto("A", acme.c_str(), "", acme.c_str(), viti.c_str(), inox.c_str(), art.c_str());
  PxValue* s1 = lib.px_array_get(pair, 1);
  PxValue* s2 = lib.px_array_get(pair, 2);
  std::string sconto = lib.px_value_get_string(s1, nullptr);
  double nsconto = lib.px_value_get_float(s2);
  std::printf("  Sconto of VITE-M6 bought from ACME: '%s', %.2f\n", sconto.c_str(), nsconto);
  // Exact equality holds because 33.5 is only passed through from the table row, not computed.
  expect(sconto == "30+5           " && nsconto == 33.5, "the supplier's article row");
  lib.px_value_free(s1);
  lib.px_value_free(s2);
  lib.px_value_free(pair);

  struct {
    const char* who;
    const std::string* counterpart;
    const char* kind;
    const char* vat;
    double cost, price;
    bool foreign;
  } evaluations[] = {{"sold to ROSSI (list 2, less 10%)", &rossi, "V", "22 ", 0.38, 0.99, false},
                     {"bought from ACME (its article row)", &acme, "A", "N1 ", 1.0, 1.0, true}};
  for (auto& e : evaluations) {
    PxValue* r = lib.FCosto(articleValue, e.counterpart->c_str(), e.kind);
    PxValue* items[6];
    // FCosto's array is read as six elements; items 1, 2, 3 and 6 are used and every item is freed
    // below.
    for (int i = 0; i < 6; ++i)
      items[i] = lib.px_array_get(r, i + 1);
    std::string vat = lib.px_value_get_string(items[0], nullptr);
    double cost = lib.px_value_get_float(items[1]), price = lib.px_value_get_float(items[2]);
    bool foreign = lib.px_value_get_logic(items[5]) != 0;
    // The figures are printed through the library's own NStr so they appear with the host's
    // decimal separator.
    std::string costText = textOf(lib, lib.NStr(cost, 1, 9, 1));
    std::string priceText = textOf(lib, lib.NStr(price, 1, 9, 1));
    std::printf("  FCosto of VITE-M6 %s: VAT '%s', cost %s, price %s, foreign %s\n", e.who,
                vat.c_str(), costText.c_str(), priceText.c_str(), foreign ? ".T." : ".F.");
    expect(vat == e.vat && cost > e.cost - 1e-9 && cost < e.cost + 1e-9 && price > e.price - 1e-9 &&
               price < e.price + 1e-9 && foreign == e.foreign,
           std::string("FCosto ") + e.who);
    for (PxValue* v : items)
      lib.px_value_free(v);
    lib.px_value_free(r);
  }
  std::printf("  ANAGRAFI opened %d and closed %d times; TSCONTI opened %d and closed %d times\n",
              anagrafi.opens, anagrafi.closes, tsconti.opens, tsconti.closes);
  // Expects the library to close every table class it opened during the Sconto and FCosto calls
  // above.
  expect(anagrafi.opens == 2 && anagrafi.closes == 2 && tsconti.opens == 3 && tsconti.closes == 3,
         "tables opened and closed once per call");
  // The value wrapping the object is freed before the object itself.
  lib.px_value_free(articleValue);
  lib.px_object_free(object);
}

PxValue* text(Library& lib, const char* s) {
  return lib.px_value_string(s, -1);
}

void session(Library& lib) {
  std::printf("\n== The library is loaded ==\n");
  // Read through the exported address itself, not a copy, so the value seen here is the library's
  // current one.
  std::printf("  nTimL before the first call: %d\n", *lib.nTimL);
  expect(*lib.nTimL == 0, "nTimL is 0 before the first entry");

  std::printf("\n== The host hands over its standard settings (InitStd) ==\n");
  // Labels for printing only; the 12 slots are filled by 1-based position, texts where given,
  // logicals otherwise.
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
    // The array is filled with the value and then the local handle is freed.
    lib.px_value_free(v);
    std::printf(
        "  %2d %-12s %s\n", i + 1, names[i],
        texts[i] ? (std::string("\"") + texts[i] + "\"").c_str() : (logics[i] ? ".T." : ".F."));
  }
  lib.InitStd(settings);
  lib.px_value_free(settings);
  // The first entry into the library changes nTimL from 0 to 1; the check below relies on that.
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
  // No context is needed: the VAT callbacks work on the file-level table kVat.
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
  // Five lookups, so five opens and five closes are expected.
  expect(vatOpens == 5 && vatCloses == 5, "IVA opened and closed once per lookup");

  pricingSession(lib);

  std::printf("\n== The host changes the lock wait in place ==\n");
  *lib.nTimL = 3;
  std::printf("  nTimL := 3, reads back %d\n", *lib.nTimL);
  expect(*lib.nTimL == 3, "nTimL written in place");

  std::printf("\n== Refreshed settings (RinStd) ==\n");
  // Only element 1 is set; the other five slots are left as the new array holds them.
  PxValue* refresh = lib.px_value_array(6);
  PxValue* dir = text(lib, "DATI");
  lib.px_array_set(refresh, 1, dir);
  lib.px_value_free(dir);
  lib.RinStd(refresh);
  lib.px_value_free(refresh);
  std::printf("  cDirDati and the five switches refreshed; the operator stays ROSSI\n");
}

}  // namespace

const char kUsage[] =
    "usage: hostsim [--check] [LIBRARY]\n"
    "       hostsim [--library LIBRARY] --data DIR --user OPERATOR [--logs DIR] COMMAND ...\n"
    "       hostsim --help | --version\n"
    "\n"
    "Loads the library (LIBRARY, by default the one beside hostsim) and calls it by export\n"
    "name, as the host does. Without --data: a session over the host's own tables, printed;\n"
    "--check also compares each outcome with the expected one (status 1 on a mismatch).\n"
    "With --data: one step of a working day of OPERATOR on a data directory, COMMAND one of\n"
    "  settings                the settings the host hands over (InitStd)\n"
    "  hold TABLE RECORD READY locks the record, writes its PID to the file READY and waits\n"
    "                          (at most ten minutes) without unlocking: a workstation that\n"
    "                          stops dead when killed\n"
    "  locks                   the lock register at work; leaves IVA and STAMPE locked\n"
    "  release                 gives back IVA and STAMPE\n"
    "  aclock OPERATOR         removes every entry of OPERATOR, then takes its record\n"
    "  prices                  VAT rates, discounts, cost and price from the sample tables\n"
    "  logs                    the operation logs written and trimmed\n"
    "  boxes                   the standard message boxes, answered by the simulator\n"
    "Status: 0 done, 1 a mismatch or a refused lock, 2 wrong command line or no library.\n";

int main(int argc, char** argv) {
  std::string path;
  bool data = false, version = false;
  for (int i = 1; i < argc; ++i) {
    // Scanned in a pass of its own so --help or -h anywhere on the line prints the usage before
    // any other option is acted on.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s", kUsage);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    // Parsing stops at --data; everything after it is read by dataSession, which receives the
    // whole argv.
    if (std::strcmp(argv[i], "--data") == 0) {
      data = true;
      break;
    }
    if (std::strcmp(argv[i], "--version") == 0)
      version = true;
    else if (std::strcmp(argv[i], "--check") == 0)
      checking = true;
    else if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc)
      path = argv[++i];
    else if (argv[i][0] == '-') {
      std::fprintf(stderr, "hostsim: no option %s\n%s", argv[i], kUsage);
      return 2;
    } else
      path = argv[i];
  }
  // The platform is told apart by its path separator: '\\' selects the Windows library name.
  if (path.empty()) path = px::rt::pathSeparator() == '\\' ? "pelmarx.dll" : "libpelmarx.so";
  // A bare file name is taken from the simulator's own directory, not the working directory.
  if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos)
    path = px::rt::executableDirectory() + path;

  // Exits with 0 whether or not the library loads or answers, printing the reason in place of its
  // version.
  if (version) {
    std::printf("hostsim %s\n", PX_VERSION);
    std::string error;
    auto dl = px::rt::loadLibrary(path, error);
    auto* answer = dl ? reinterpret_cast<decltype(&px_version)>(dl->symbol("px_version")) : nullptr;
    if (answer)
      std::printf("library %s %s\n", path.c_str(), answer());
    else
      std::printf("library %s: %s\n", path.c_str(), dl ? "no px_version export" : error.c_str());
    return 0;
  }
  if (!data) std::printf("Host simulator: loading %s\n", path.c_str());
  std::string error;
  auto dl = px::rt::loadLibrary(path, error);
  if (!dl) {
    std::fprintf(stderr, "hostsim: cannot load the library %s: %s\n", path.c_str(), error.c_str());
    return 2;
  }
  Library lib;
  // resolve prints each missing export; any missing one ends the run with 2 before a call is made.
  if (!resolve(*dl, lib)) return 2;
  if (data) return hostsim::dataSession(lib, argc, argv);
  std::printf("  every export found by name\n");
  // Set only here, just before the session whose callbacks use it.
  theLib = &lib;
  session(lib);
  std::printf("\n%s\n", failures == 0 ? "Session complete." : "Session had mismatches.");
  if (checking) std::printf("hostsim: %d mismatches\n", failures);
  // Without --check mismatches are printed but the exit status stays 0.
  return checking && failures > 0 ? 1 : 0;
}
