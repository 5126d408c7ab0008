// The host simulator on a data directory: the library's own tables (no table class of the
// host), one operator per process, one step of a working day per command.
//
//   hostsim [--library PATH] --data DIR --user OPERATOR [--logs DIR] COMMAND ...
//
//   hold TABLE RECORD READY   locks the record, creates the file READY, then waits (up to ten
//                             minutes) without ever unlocking: a workstation that stops
//                             dead with a lock held
//   settings                  prints the settings the host hands over (InitStd)
//   locks                     the lock register at work for the operator (see lockSession):
//                             leaves the table IVA locked whole and the file STAMPE locked
//   release                   gives back what locks left: the records of IVA, STAMPE
//   aclock OPERATOR           removes every entry of OPERATOR, then takes its record
//   prices                    VAT rates, discounts, cost and price from the sample tables
//   logs                      the operation logs written and trimmed
//   boxes                     the standard message boxes, answered by the simulator
//
// Texts of the library are in Windows-1252; they are shown converted for the terminal.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pelmarx.h"
#include "platform/runtime/console.h"
#include "platform/runtime/system.h"
#include "tools/hostsim/library.h"

namespace hostsim {

namespace {

// The library behind every helper here; dataSession sets it before any of them runs.
Library* theLib = nullptr;

// Prints text that holds Windows-1252 texts of the library, converted for the terminal
// (printf's format).
__attribute__((format(gnu_printf, 1, 2))) void say(const char* format, ...) {
  char buf[2048];
  va_list args;
  va_start(args, format);
  // vsnprintf answers the full length wanted even when it cuts the text, hence the min below:
  // longer output is cut to the 2047 bytes buf holds.
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // A formatting error prints nothing.
  if (n < 0) return;
  px::rt::writeText(stdout,
                    std::string_view(buf, std::min(static_cast<size_t>(n), sizeof buf - 1)));
}

std::string textOf(PxValue* v) {
  int32_t len = 0;
  // textOf takes v over: it copies the text out with its length before freeing the value, so
  // callers pass a fresh value and do not touch it again.
  const char* p = theLib->px_value_get_string(v, &len);
  std::string s = p ? std::string(p, static_cast<size_t>(len)) : std::string();
  theLib->px_value_free(v);
  return s;
}

PxValue* text(const std::string& s) {
  return theLib->px_value_string(s.data(), static_cast<int32_t>(s.size()));
}

std::string padded(const std::string& s, size_t width) {
  // The text is cut to width, then padded with spaces: padded("C001", 30) is C001 followed by 26
  // spaces.
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

// The message boxes as a host without a desktop shows them: printed, and answered Yes for a
// question, OK otherwise.
int32_t PELMARX_CALL presentBox(void*, const PxValue*, const char* caption, const char* body,
                                uint32_t style) {
  const bool question = (style & 0x0F) == 4;  // MB_YESNO
  std::string t = body ? body : "";
  // CR becomes LF, so a CR LF body splits into each line followed by an empty one.
  for (char& c : t)
    if (c == '\r') c = '\n';
  say("    +-- box \"%s\" --\n", caption ? caption : "");
  size_t at = 0;
  // The <= test prints a last line even when it is empty, so an empty body still shows one row.
  while (at <= t.size()) {
    size_t nl = t.find('\n', at);
    if (nl == std::string::npos) nl = t.size();
    say("    | %s\n", t.substr(at, nl - at).c_str());
    at = nl + 1;
  }
  // printf, not say, since this line holds no library text.
  std::printf("    +-- answered %s\n", question ? "Si" : "OK");
  return question ? 6 : 1;
}

// A table object of the host: its text form names the table, its record number is the
// current one; records 1..count for the walk of BMRec.
struct Cursor {
  std::string name;
  uint32_t count = 0;
  uint32_t current = 1;
};

PxValue* PELMARX_CALL cursorText(void* self) {
  return text(static_cast<Cursor*>(self)->name);
}
void PELMARX_CALL cursorGoTop(void* self) {
  static_cast<Cursor*>(self)->current = 1;
}
void PELMARX_CALL cursorSkip(void* self, int32_t n) {
  auto* c = static_cast<Cursor*>(self);
  // The skip is plain arithmetic on the record number: before record 1 it lands on 0 or wraps to a
  // huge value, and cursorEof treats both as the end.
  c->current = static_cast<uint32_t>(static_cast<int64_t>(c->current) + n);
}
int32_t PELMARX_CALL cursorEof(void* self) {
  auto* c = static_cast<Cursor*>(self);
  // Only records 1..count are in range.
  return c->current == 0 || c->current > c->count;
}
uint32_t PELMARX_CALL cursorRecno(void* self) {
  return static_cast<Cursor*>(self)->current;
}
void PELMARX_CALL cursorGoTo(void* self, uint32_t r) {
  static_cast<Cursor*>(self)->current = r;
}

struct TableObject {
  Cursor cursor;
  PxObject* object = nullptr;
  TableObject(const std::string& name, uint32_t count) {
    cursor.name = name;
    cursor.count = count;
    PxObjectOps ops;
    // The ops are zeroed and carry their own size, so entries not set here stay null.
    std::memset(&ops, 0, sizeof ops);
    ops.size = sizeof ops;
    ops.text = cursorText;
    ops.go_top = cursorGoTop;
    ops.skip = cursorSkip;
    ops.eof = cursorEof;
    ops.recno = cursorRecno;
    ops.go_to = cursorGoTo;
    // The object keeps a pointer to cursor inside this TableObject; copying is deleted so no copy
    // can point at another's cursor or free the object twice.
    object = theLib->px_object_new(&ops, &cursor);
  }
  ~TableObject() { theLib->px_object_free(object); }
  TableObject(const TableObject&) = delete;
  TableObject& operator=(const TableObject&) = delete;
};

struct Options {
  std::string data, user, logs, command;
  std::vector<std::string> args;
};

std::string withSeparator(std::string dir) {
  const char sep = px::rt::pathSeparator();
  // A separator is added unless one, or '/', already ends the text. An empty directory stays
  // empty, so dataSession still sees --data as missing.
  if (!dir.empty() && dir.back() != '/' && dir.back() != sep) dir += sep;
  return dir;
}

void handOverSettings(const Options& o) {
  Library& lib = *theLib;
  // Slots 1 to 12 are filled, the settings the settings command lists.
  PxValue* a = lib.px_value_array(12);
  auto put = [&](int i, PxValue* v) {
    lib.px_array_set(a, i, v);
    lib.px_value_free(v);
  };
  put(1, lib.px_value_logic(1));
  put(2, text(""));
  put(3, text(""));
  put(4, text(o.user));
  put(5, text(o.logs));
  put(6, text(o.logs));
  put(7, text(o.data));
  put(8, lib.px_value_logic(1));  // lDecTipo1
  put(9, lib.px_value_logic(0));  // lDecTipo0
  put(10, text("1"));
  put(11, lib.px_value_logic(1));  // lSconti
  put(12, lib.px_value_logic(0));  // lIvaInclusa
  // dataSession calls this before every command, so InitStd has run before any other library call
  // here.
  lib.InitStd(a);
  lib.px_value_free(a);
  // From here on the library's message boxes go to presentBox.
  lib.px_set_message_presenter(presentBox, nullptr);
}

// The last line of a log, as written (Windows-1252).
std::string lastLine(const std::string& path, size_t* count = nullptr) {
  std::ifstream in(path, std::ios::binary);
  std::string line, last;
  size_t n = 0;
  while (std::getline(in, line)) {
    // A CR before the LF is dropped, and count gets the lines read, so callers can compare sizes
    // before and after trimming.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    last = line;
    ++n;
  }
  if (count) *count = n;
  return last;
}

std::string answer(PxValue* v) {
  std::string s = textOf(v);
  // An empty answer means granted; otherwise the text names the holder.
  return s.empty() ? "granted" : "refused, held by " + s;
}

int hold(const Options& o) {
  if (o.args.size() < 3) return std::printf("hold TABLE RECORD READY\n"), 2;
  Library& lib = *theLib;
  // The count of 1000 only bounds the cursor's range for eof.
  TableObject t(o.args[0], 1000);
  // strtoul gives 0 for text that is not a number.
  uint32_t rec = static_cast<uint32_t>(std::strtoul(o.args[1].c_str(), nullptr, 10));
  std::string r = textOf(lib.BRec(t.object, rec, 1, "demo"));
  std::printf("  [%s] BRec(%s, %u): %s\n", o.user.c_str(), o.args[0].c_str(), rec,
              r.empty() ? "granted" : ("refused, held by " + r).c_str());
  // The answer is flushed before the process blocks, so a watcher reads it at once.
  std::fflush(stdout);
  // A refused lock exits with 1 and writes no READY file.
  if (!r.empty()) return 1;
  // READY is written only once the lock is granted, and holds this process's id, so whoever waits
  // for it knows the lock is held and by which process.
  std::ofstream(o.args[2]) << px::rt::processId() << "\n";
  // Never unlocks: the demo stops this process dead.
  px::rt::sleepMilliseconds(600000);
  return 0;
}

int lockSession(const Options& o) {
  Library& lib = *theLib;
  TableObject articles("ARTICOLI", 4);
  std::printf("  [%s] BRec(ARTICOLI, 2), waiting at most 1 s:\n", o.user.c_str());
  std::string r = answer(lib.BRec(articles.object, 2, 1, "demo"));
  std::printf("  [%s] BRec(ARTICOLI, 2): %s\n", o.user.c_str(), r.c_str());
  // On refusal the last line of veskl.log is shown, as it stands after BRec answered.
  if (r != "granted")
    say("  the contention line in %sveskl.log:\n    %s\n", o.logs.c_str(),
        lastLine(o.logs + "veskl.log").c_str());

  std::printf("  [%s] BRec(ARTICOLI, 3): %s\n", o.user.c_str(),
              answer(lib.BRec(articles.object, 3, 1, "demo")).c_str());
  std::printf("  [%s] URec(ARTICOLI, 3): %d\n", o.user.c_str(), lib.URec(articles.object, 3));

  TableObject vat("IVA", 4);
  // The four records of the cursor are what BMRec walks through go_top, skip and eof.
  std::printf("  [%s] BMRec(IVA), the table locked whole (each of its 4 records): %s\n",
              o.user.c_str(), answer(lib.BMRec(vat.object, 1, "demo")).c_str());

  PxValue* file = text("STAMPE");
  std::printf("  [%s] BFile(\"STAMPE\"), a file lock (the printing queue): %s\n", o.user.c_str(),
              lib.BFile(file, 1, 1, "demo") ? "granted" : "refused");
  // The STAMPE lock and the IVA records stay held when this process ends; release gives them back.
  lib.px_value_free(file);
  return 0;
}

int release(const Options& o) {
  Library& lib = *theLib;
  TableObject vat("IVA", 4);
  // Each of the four IVA records is unlocked in turn, and the answers are not checked.
  for (uint32_t i = 1; i <= 4; ++i)
    lib.URec(vat.object, i);
  std::printf("  [%s] URec(IVA, 1..4): the table given back\n", o.user.c_str());
  PxValue* file = text("STAMPE");
  std::printf("  [%s] UFile(\"STAMPE\"): %s\n", o.user.c_str(),
              lib.UFile(file) ? "given back" : "failed");
  lib.px_value_free(file);
  return 0;
}

int settings(const Options& o) {
  std::printf(
      "  InitStd receives the host's twelve settings:\n"
      "    cUtente     (4)  '%s'   the operator: owner of locks, name in the logs\n"
      "    cDirLog     (5)  '%s'\n"
      "    cDirLogGen  (6)  '%s'\n"
      "    cDirDati    (7)  '%s'\n"
      "    lDecTipo1 (8) .T., lDecTipo0 (9) .F., cListino (10) '1', lSconti (11) .T.,\n"
      "    lIvaInclusa (12) .F.; 1 to 3 are held and unused\n",
      o.user.c_str(), o.logs.c_str(), o.logs.c_str(), o.data.c_str());
  return 0;
}

int acLock(const Options& o) {
  if (o.args.empty()) return std::printf("aclock OPERATOR\n"), 2;
  Library& lib = *theLib;
  // The effect of ACLock shows in the BRec that follows.
  lib.ACLock(o.args[0].c_str(), "demo");
  std::printf("  [%s] ACLock(\"%s\"): the operator's entries removed\n", o.user.c_str(),
              o.args[0].c_str());
  TableObject articles("ARTICOLI", 4);
  std::printf("  [%s] BRec(ARTICOLI, 2): %s\n", o.user.c_str(),
              answer(lib.BRec(articles.object, 2, 1, "demo")).c_str());
  std::printf("  [%s] URec(ARTICOLI, 2): %d\n", o.user.c_str(), lib.URec(articles.object, 2));
  return 0;
}

int prices(const Options&) {
  Library& lib = *theLib;
  // Set before every NStr call below, which formats the amounts.
  lib.px_set_decimal_separator(',');
  for (const char* code : {"22", "10", "04", "N1", "99"})
    std::printf("  IvaCod2Ali(\"%s\") = %d\n", code, lib.IvaCod2Ali(code));

  auto pair = [&](PxValue* v, size_t from) {
    // The pair at from and from+1 is a text and a number; a is freed by textOf, and b explicitly.
    PxValue* a = lib.px_array_get(v, static_cast<int32_t>(from));
    PxValue* b = lib.px_array_get(v, static_cast<int32_t>(from + 1));
    std::string s = textOf(a);
    // Trailing pad blanks are dropped, so an all-blank text counts as no discount.
    while (!s.empty() && s.back() == ' ')
      s.pop_back();
    double n = lib.px_value_get_float(b);
    lib.px_value_free(b);
    if (s.empty()) return std::string("none (no discount row applies)");
    return "'" + s + "' (" + textOf(lib.NStr(n, 0, 2, 1)) + "%)";
  };
  struct {
    const char *kind, *who, *group, *forn, *cat, *type, *article, *note;
  } discounts[] = {
      {"V", "C001", "BAR", "F001", "CAFFE", "GRANI", "A001", "customer C001, article A001"},
      {"V", "C002", "RISTORANTI", "F002", "VINI", "ROSSI", "A002", "customer C002 (its group)"},
      {"A", "F001", "", "F001", "PASTA", "SECCA", "A003", "bought from F001, article A003"},
  };
  for (auto& d : discounts) {
    // Codes are passed padded to widths of 30, 25 and 20; group is passed as written.
    PxValue* v = lib.Sconto(d.kind, padded(d.who, 30).c_str(), d.group, padded(d.forn, 30).c_str(),
                            padded(d.cat, 25).c_str(), padded(d.type, 25).c_str(),
                            padded(d.article, 20).c_str());
    std::printf("  Sconto, %s: %s\n", d.note, pair(v, 1).c_str());
    lib.px_value_free(v);
  }
  struct {
    const char *article, *who, *kind, *note;
  } evaluations[] = {{"A001", "C001", "V", "A001 sold to C001 (list 1)"},
                     {"A002", "C002", "V", "A002 sold to C002 (list 2; a table discount: list 1)"},
                     {"A003", "F001", "A", "A003 bought from F001"}};
  for (auto& e : evaluations) {
    PxValue* article = text(e.article);
    PxValue* r = lib.FCosto(article, padded(e.who, 30).c_str(), e.kind);
    lib.px_value_free(article);
    // Elements 1, 2, 3 and 6 are read here, and the pair at 4 and 5 through pair.
    std::string vat = textOf(lib.px_array_get(r, 1));
    while (!vat.empty() && vat.back() == ' ')
      vat.pop_back();
    PxValue* cost = lib.px_array_get(r, 2);
    PxValue* price = lib.px_array_get(r, 3);
    PxValue* foreign = lib.px_array_get(r, 6);
    std::printf("  FCosto, %s: VAT '%s', cost %s, price %s, discount %s, foreign %s\n", e.note,
                vat.c_str(), textOf(lib.NStr(lib.px_value_get_float(cost), 1, 9, 1)).c_str(),
                textOf(lib.NStr(lib.px_value_get_float(price), 1, 9, 1)).c_str(),
                pair(r, 4).c_str(), lib.px_value_get_logic(foreign) ? ".T." : ".F.");
    lib.px_value_free(cost);
    lib.px_value_free(price);
    lib.px_value_free(foreign);
    lib.px_value_free(r);
  }
  struct {
    const char* text;  // the value as written here, printed as passed
    double value;
    uint8_t type, decimals;
    int32_t zero;
  } amounts[] = {{"1234567.891", 1234567.891, 0, 2, 0},
                 {"-1500", -1500, 0, 0, 0},
                 {"0.5", 0.5, 1, 9, 0},
                 {"0", 0, 0, 2, 0},
                 {"0", 0, 0, 2, 1},
                 {"19.999", 19.999, 5, 9, 0}};
  for (auto& a : amounts)
    std::printf("  NStr(%s, type %d, decimals %d, zero %s) = '%s'\n", a.text, a.type, a.decimals,
                a.zero ? ".T." : ".F.",
                textOf(lib.NStr(a.value, a.type, a.decimals, a.zero)).c_str());
  // Codes with leading blanks, leading zeros and letters, at widths 6, 0 and 4.
  for (auto [code, width] : {std::pair<const char*, int16_t>{"  41", 6}, {"000999", 0}, {"ABC", 4}})
    std::printf("  Codice1('%s', %d) = '%s'\n", code, width,
                textOf(lib.Codice1(code, width)).c_str());
  return 0;
}

int logs(const Options& o) {
  Library& lib = *theLib;
  lib.LogG("a", "Fattura 125 registrata");
  lib.LogG("v", "Listino 2 aggiornato");
  lib.LogG("e", "Stampa interrotta dall'operatore");
  // 600 further lines to the "a" log give LogCle something to trim.
  for (int i = 1; i <= 600; ++i)
    lib.LogG("a", ("Movimento di magazzino " + std::to_string(i)).c_str());
  size_t before = 0, after = 0;
  // Only the line count is wanted before trimming.
  lastLine(o.logs + "veska.log", &before);
  lib.LogCle();
  std::string last = lastLine(o.logs + "veska.log", &after);
  std::printf("  LogG wrote to veska.log, veskv.log and vesk.log in %s\n", o.logs.c_str());
  say("  LogCle trimmed veska.log from %zu to %zu lines; the last one:\n    %s\n", before, after,
      last.c_str());
  return 0;
}

int boxes(const Options&) {
  Library& lib = *theLib;
  auto code = [&](const char* name, PxValue* v) {
    std::printf("  %s answered %lld\n", name, static_cast<long long>(lib.px_value_get_integer(v)));
    lib.px_value_free(v);
  };
  auto logic = [&](const char* name, int32_t yes) {
    std::printf("  %s answered %s\n", name, yes ? ".T." : ".F.");
  };
  PxValue* t = text("La fattura \xE8 gi\xE0 stampata.");  // "è già"
  code("Warning", lib.Warning(nullptr, t));
  lib.px_value_free(t);
  t = text("Stampare anche le copie?");
  logic("Warning2", lib.Warning2(nullptr, t));
  lib.px_value_free(t);
  t = text("Confermi la cancellazione del documento?");
  logic("Conferma", lib.Conferma(nullptr, t));
  lib.px_value_free(t);
  t = text("Archivio non trovato.");
  code("Error", lib.Error(nullptr, t));
  lib.px_value_free(t);
  t = text("Elaborazione terminata.");
  code("StdMsg", lib.StdMsg(nullptr, t));
  lib.px_value_free(t);
  code("NoAcro", lib.NoAcro(nullptr));
  return 0;
}

}  // namespace

int dataSession(Library& lib, int argc, char** argv) {
  theLib = &lib;
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // --library and its value are skipped here.
    if (a == "--library" && i + 1 < argc) {
      ++i;
    } else if (a == "--data" && i + 1 < argc) {
      o.data = withSeparator(argv[++i]);
    } else if (a == "--user" && i + 1 < argc) {
      o.user = argv[++i];
    } else if (a == "--logs" && i + 1 < argc) {
      o.logs = withSeparator(argv[++i]);
    } else if (o.command.empty()) {
      o.command = a;
    } else {
      o.args.push_back(a);
    }
  }
  // Logs default to the data directory, separator included.
  if (o.logs.empty()) o.logs = o.data;
  if (o.data.empty() || o.user.empty() || o.command.empty()) {
    std::printf("usage: hostsim --data DIR --user OPERATOR [--logs DIR] COMMAND ...\n");
    return 2;
  }
  // Settings are handed over before every command, the settings command included.
  handOverSettings(o);
  if (o.command == "hold") return hold(o);
  if (o.command == "settings") return settings(o);
  if (o.command == "locks") return lockSession(o);
  if (o.command == "release") return release(o);
  if (o.command == "aclock") return acLock(o);
  if (o.command == "prices") return prices(o);
  if (o.command == "logs") return logs(o);
  if (o.command == "boxes") return boxes(o);
  std::printf("unknown command: %s\n", o.command.c_str());
  return 2;
}

}  // namespace hostsim
