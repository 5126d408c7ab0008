// A contender of the lock register: one operator that locks and unlocks the records and
// the file of one table of a shared data directory, many times, as a workstation would.
// Several of these run at once against one data directory (run.sh).
//
//   lockcontend setup <data dir> <operator>...     the tables, the operators connected
//   lockcontend contend <data dir> <operator> <attempts> <markers dir>
//   lockcontend hold <data dir> <operator> <record> <ready file>
//                                                  locks the record and the file STAMPE,
//                                                  creates the ready file, waits for ever
//   lockcontend dead <data dir> <operator> <holder> <record>
//                                                  what stays of a holder that died, and
//                                                  ACLock removing it
//   lockcontend left <data dir>                    the entries left in the register
//
// The proof that no two ever hold the same record or file is independent of the register:
// a process that is granted a record creates the file "rec-<n>" in the markers directory
// with an exclusive create, and one granted the whole file creates "file"; a create that
// finds the marker there, or a record holder that finds "file" (or a file holder that
// finds any "rec-" marker), is a double grant. Whether a call was granted is told by its
// answer: an empty one is a grant; a name is a grant after a wait when the call wrote no
// contention line (each contender has a lock log of its own), else a refusal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library/tables/datadir.h"
#include "pelmarx.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"
#include "platform/table/dbf/dbf_table.h"

namespace {

using px::rt::fileSystem;

constexpr uint32_t kRecords = 5;

// The table object passed to the exports: CLIENTI, records 1 to kRecords.
struct Clienti {
  uint32_t current = 1;  // kRecords + 1: the end
};
PxValue* PELMARX_CALL tableText(void*) {
  return px_value_string("CLIENTI", -1);
}
uint32_t PELMARX_CALL tableRecNo(void* self) {
  return static_cast<Clienti*>(self)->current;
}
void PELMARX_CALL tableGoTop(void* self) {
  static_cast<Clienti*>(self)->current = 1;
}
void PELMARX_CALL tableSkip(void* self, int32_t n) {
  auto* t = static_cast<Clienti*>(self);
  int64_t to = int64_t(t->current) + n;
  t->current = to < 1 ? 1 : to > kRecords ? kRecords + 1 : static_cast<uint32_t>(to);
}
int32_t PELMARX_CALL tableEof(void* self) {
  return static_cast<Clienti*>(self)->current > kRecords;
}
void PELMARX_CALL tableGoTo(void* self, uint32_t r) {
  static_cast<Clienti*>(self)->current = r >= 1 && r <= kRecords ? r : kRecords + 1;
}

std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += px::rt::pathSeparator();
  return dir;
}

void start(const std::string& data, const std::string& op, const std::string& logDir) {
  PxValue* settings = px_value_array(12);
  const std::pair<int, std::string> texts[] = {{2, ""},     {3, ""},   {4, op}, {5, logDir},
                                               {6, logDir}, {7, data}, {10, ""}};
  for (auto& [i, t] : texts) {
    PxValue* v = px_value_string(t.c_str(), -1);
    px_array_set(settings, i, v);
    px_value_free(v);
  }
  InitStd(settings);
  px_value_free(settings);
}

std::string answer(PxValue* v) {
  int32_t len = 0;
  const char* s = px_value_get_string(v, &len);
  std::string out(s ? s : "", s ? static_cast<size_t>(len) : 0);
  px_value_free(v);
  return out;
}

bool createMarker(const std::string& path) {
  px::rt::OpenOptions o = px::rt::OpenOptions::createNew();
  o.mustCreate = true;
  return fileSystem().open(path, o) != nullptr;
}

int64_t sizeOf(const std::string& path) {
  auto f = fileSystem().open(path, px::rt::OpenOptions::readOnly());
  return f ? f->size() : 0;
}

int setup(const std::string& dir, const std::vector<std::string>& ops) {
  using namespace px;
  tables::createDataDirectory(dir, false);
  auto conop = table::dbf::DbfTable::open(withSeparator(dir) + "conop.dbf", {});
  for (const std::string& op : ops) {
    conop->append();
    conop->fieldPut("OP", rt::Value::string(op));
  }
  conop->close();
  return 0;
}

struct Counts {
  long attempts = 0, grants = 0, waited = 0, refusals = 0, doubles = 0;
};

int contend(const std::string& data, const std::string& op, int attempts,
            const std::string& markers) {
  std::string logDir = markers + op + "-log" + px::rt::pathSeparator();
  fileSystem().makeDirectory(logDir);
  start(data, op, logDir);
  std::string lockLog = logDir + "veskl.log";

  Clienti clienti;
  PxObjectOps ops;
  std::memset(&ops, 0, sizeof ops);
  ops.size = sizeof ops;
  ops.text = tableText;
  ops.recno = tableRecNo;
  ops.go_top = tableGoTop;
  ops.skip = tableSkip;
  ops.eof = tableEof;
  ops.go_to = tableGoTo;
  PxObject* table = px_object_new(&ops, &clienti);
  PxValue* designation = px_value_string("CLIENTI", -1);
  auto rec = [&](uint32_t r) { return markers + "rec-" + std::to_string(r); };
  auto hold = [] {  // now and then long enough for the others' waits to run out
    px::rt::sleepMilliseconds(rand() % 40 == 0 ? 1200 : 1 + rand() % 3);
  };

  srand(static_cast<unsigned>(px::rt::processId()));
  Counts c;
  for (int i = 0; i < attempts; ++i) {
    ++c.attempts;
    int kind = rand() % 20;
    int64_t logBefore = sizeOf(lockLog);
    if (kind == 0) {  // the whole file
      if (!BFile(designation, 1, 0, "contesa")) {
        ++c.refusals;
        continue;
      }
      ++c.grants;
      std::string m = markers + "file";
      bool mine = createMarker(m);
      if (!mine) ++c.doubles;
      for (uint32_t r = 1; r <= kRecords; ++r)
        if (fileSystem().exists(rec(r))) ++c.doubles;
      hold();
      if (mine) fileSystem().remove(m);
      UFile(designation);
      continue;
    }
    if (kind == 1) {  // every record of the table
      std::string who = answer(BMRec(table, 1, "contesa"));
      if (!who.empty() && sizeOf(lockLog) != logBefore) {
        ++c.refusals;
        continue;
      }
      ++c.grants;
      c.waited += !who.empty();
      std::vector<bool> mine(kRecords + 1);
      for (uint32_t r = 1; r <= kRecords; ++r) {
        mine[r] = createMarker(rec(r));
        if (!mine[r]) ++c.doubles;
      }
      if (fileSystem().exists(markers + "file")) ++c.doubles;
      hold();
      for (uint32_t r = 1; r <= kRecords; ++r) {
        if (mine[r]) fileSystem().remove(rec(r));
        URec(table, r);
      }
      continue;
    }
    uint32_t record = 1 + static_cast<uint32_t>(rand() % kRecords);
    std::string who = answer(BRec(table, record, 1, "contesa"));
    if (!who.empty() && sizeOf(lockLog) != logBefore) {
      ++c.refusals;
      continue;
    }
    ++c.grants;
    c.waited += !who.empty();
    bool mine = createMarker(rec(record));
    if (!mine) ++c.doubles;
    if (fileSystem().exists(markers + "file")) ++c.doubles;
    hold();
    if (mine) fileSystem().remove(rec(record));
    URec(table, record);
  }
  px_value_free(designation);
  px_object_free(table);
  std::printf("contender %s: attempts %ld grants %ld (after a wait %ld) refusals %ld doubles %ld\n",
              op.c_str(), c.attempts, c.grants, c.waited, c.refusals, c.doubles);
  return c.doubles == 0 ? 0 : 1;
}

PxObject* clientiObject(Clienti& c) {
  PxObjectOps ops;
  std::memset(&ops, 0, sizeof ops);
  ops.size = sizeof ops;
  ops.text = tableText;
  ops.recno = tableRecNo;
  return px_object_new(&ops, &c);
}

int holdForEver(const std::string& data, const std::string& op, uint32_t record,
                const std::string& ready) {
  start(data, op, data);  // the logs beside the tables of the test
  Clienti clienti;
  PxObject* table = clientiObject(clienti);
  PxValue* stampe = px_value_string("STAMPE", -1);
  bool ok = answer(BRec(table, record, 1, "")).empty() && BFile(stampe, 1, 0, "");
  if (!ok || !createMarker(ready)) return 1;
  for (;;)
    px::rt::sleepMilliseconds(1000);
}

int dead(const std::string& data, const std::string& op, const std::string& holder,
         uint32_t record) {
  start(data, op, data);  // the logs beside the tables of the test
  Clienti clienti;
  PxObject* table = clientiObject(clienti);
  PxValue* stampe = px_value_string("STAMPE", -1);
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    failures += ok ? 0 : 1;
  };
  check(answer(BRec(table, record, 1, "")) == holder, "the dead holder's record stays held");
  check(!BFile(stampe, 1, 0, ""), "the dead holder's file stays held");
  ACLock(holder.c_str(), "pulizia");
  check(answer(BRec(table, record, 1, "")).empty(), "after ACLock the record is granted");
  check(BFile(stampe, 1, 0, ""), "after ACLock the file is granted");
  URec(table, record);
  UFile(stampe);
  px_value_free(stampe);
  px_object_free(table);
  std::printf("dead holder: %d failed\n", failures);
  return failures == 0 ? 0 : 1;
}

int left(const std::string& dir) {
  using namespace px;
  auto t = table::dbf::DbfTable::open(withSeparator(dir) + "lock.dbf", {.readOnly = true});
  int n = 0;
  for (t->goTop(); !t->eof(); t->skip())
    ++n;
  std::printf("entries left in the register: %d\n", n);
  return n == 0 ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: lockcontend setup <data dir> <operator>...\n"
               "       lockcontend contend <data dir> <operator> <attempts> <markers dir>\n"
               "       lockcontend hold <data dir> <operator> <record> <ready file>\n"
               "       lockcontend dead <data dir> <operator> <holder> <record>\n"
               "       lockcontend left <data dir>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) return usage();
  try {
    if (a[0] == "setup" && a.size() >= 3) return setup(a[1], {a.begin() + 2, a.end()});
    if (a[0] == "contend" && a.size() == 5)
      return contend(withSeparator(a[1]), a[2], std::atoi(a[3].c_str()), withSeparator(a[4]));
    if (a[0] == "hold" && a.size() == 5)
      return holdForEver(withSeparator(a[1]), a[2], std::strtoul(a[3].c_str(), nullptr, 10), a[4]);
    if (a[0] == "dead" && a.size() == 5)
      return dead(withSeparator(a[1]), a[2], a[3], std::strtoul(a[4].c_str(), nullptr, 10));
    if (a[0] == "left" && a.size() == 2) return left(a[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lockcontend: %s\n", e.what());
    return 1;
  }
  return usage();
}
