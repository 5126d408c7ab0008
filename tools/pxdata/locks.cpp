// pxdata locks <dir>, pxdata unlock <dir> <operator>: the lock register LOCK as support
// staff read and clean it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "library/locking/register.h"
#include "library/tables/layouts.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/numtext.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

std::string field(px::table::dbf::DbfTable& t, const char* name) {
  return std::string(px::rt::trimRight(t.fieldGet(name).asString()));
}

// Seconds since the entry was written (DATA, ORA "hh:mm:ss"); false when either is blank
// or unreadable.
bool secondsSince(px::table::dbf::DbfTable& t, int64_t& seconds) {
  px::rt::Date d = t.fieldGet("DATA").asDate();
  std::string ora = t.fieldGet("ORA").asString();
  int h = 0, m = 0, s = 0;
  if (d.empty() || std::sscanf(ora.c_str(), "%d%*c%d%*c%d", &h, &m, &s) != 3) return false;
  px::rt::LocalTime now = px::rt::now();
  int64_t days = px::rt::Date::fromYmd(now.year, now.month, now.day).julian - d.julian;
  seconds =
      days * 86400 + (now.hour * 3600 + now.minute * 60 + now.second) - (h * 3600 + m * 60 + s);
  return true;
}

std::string ageText(int64_t s) {
  char b[64];
  if (s < 0)
    return "in the future (clocks differ)";
  else if (s < 60)
    std::snprintf(b, sizeof b, "%lld s", static_cast<long long>(s));
  else if (s < 3600)
    std::snprintf(b, sizeof b, "%lld min %lld s", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  else if (s < 86400)
    std::snprintf(b, sizeof b, "%lld h %lld min", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60));
  else
    std::snprintf(b, sizeof b, "%lld days %lld h", static_cast<long long>(s / 86400),
                  static_cast<long long>(s / 3600 % 24));
  return b;
}

std::string writtenText(px::table::dbf::DbfTable& t) {
  int y = 0, m = 0, d = 0;
  t.fieldGet("DATA").asDate().toYmd(y, m, d);
  char b[32] = "?";
  if (y) std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
  return std::string(b) + " " + field(t, "ORA");
}

}  // namespace

int runLocks(const Args& args) {
  Parsed a;
  if (!parse("locks", args, a)) return kUsage;
  if (a.operands.size() != 1) return usage("locks");
  if (!namesDbf(a.operands[0]) && !needDirectory(a.operands[0])) return kNotFound;
  const std::string path = tablePath(a.operands[0], "LOCK");
  int status = kOk;
  auto t = openTable(path, true, status);
  if (!t) return status;
  struct Row {
    std::string kind, what, record, op, written, age;
    unsigned long long number = 0;
  };
  std::vector<Row> rows;
  size_t files = 0;
  for (t->goTop(); !t->eof(); t->skip()) {
    Row r;
    r.record = field(*t, "N");
    // A file-lock entry has no record number (and "0" in L); a record lock names its
    // record. The locking of a whole table is one record entry per record.
    const bool file = r.record.empty();
    files += file;
    r.kind = file ? "file" : "record";
    r.what = field(*t, "F");
    r.record = std::string(px::rt::trimLeft(r.record));
    r.number = std::strtoull(r.record.c_str(), nullptr, 10);
    r.op = field(*t, "U");
    r.written = writtenText(*t);
    int64_t s = 0;
    r.age = secondsSince(*t, s) ? ageText(s) : "unknown (no date or time)";
    rows.push_back(std::move(r));
  }
  // By table, record (as a number; file locks first) and operator, whatever order the
  // register's slots are in after reuse.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    if (x.what != y.what) return x.what < y.what;
    if (x.record.empty() != y.record.empty()) return x.record.empty();
    if (x.number != y.number) return x.number < y.number;
    if (x.record != y.record) return x.record < y.record;
    return x.op < y.op;
  });
  print("lock register %s: ", shown(path).c_str());
  if (rows.empty()) {
    print("no entries (nothing is locked)\n");
    return kOk;
  }
  // "1 entry", "2 entries"; "1 file lock", "2 file locks".
  auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  print("%s (%s, %s)\n", count(rows.size(), "entry", "entries").c_str(),
        count(rows.size() - files, "record lock", "record locks").c_str(),
        count(files, "file lock", "file locks").c_str());
  // The columns of F, N and U as wide as the fields.
  const px::tables::TableLayout& l = px::tables::layoutOf("LOCK");
  const int f = int(l.width("F")), n = int(l.width("N")), u = int(l.width("U"));
  print("%-6s  %-*s  %*s  %-*s  %-19s  %s\n", "KIND", f, "TABLE OR FILE", n, "RECORD", u,
        "OPERATOR", "WRITTEN", "AGE");
  for (const Row& r : rows)
    print("%-6s  %-*s  %*s  %-*s  %-19s  %s\n", r.kind.c_str(), f, r.what.c_str(), n,
          r.record.c_str(), u, r.op.c_str(), r.written.c_str(), r.age.c_str());
  return kOk;
}

int runUnlock(const Args& args) {
  Parsed a;
  if (!parse("unlock", args, a)) return kUsage;
  if (a.operands.size() != 2) return usage("unlock");
  std::string typed;
  if (!operand(a.operands[1], "operator name", typed)) return kUsage;
  const std::string oper(px::rt::trimRight(typed));
  if (oper.empty()) return usage("unlock", "no operator named (a blank name matches no one)");
  if (!namesDbf(a.operands[0]) && !needDirectory(a.operands[0])) return kNotFound;
  const std::string path = tablePath(a.operands[0], "LOCK");
  int status = kOk;
  auto t = openTable(path, false, status);
  if (!t) return status;
  if (t->readOnly()) return pathFailure(path, "cannot be written: " + t->readOnlyReason());
  size_t removed = 0, left = 0, failed = 0;
  for (t->goTop(); !t->eof(); t->skip()) {
    // Trailing blanks aside, as ACLock compares them.
    if (!px::locking::sameOperator(t->fieldGet("U").asString(), oper)) {
      ++left;
      continue;
    }
    // Under the register's own lock, as the library deletes: a workstation granting a lock
    // meanwhile cannot take the slot between the deletion mark and the index update.
    if (px::locking::deleteEntry(*t))
      ++removed;
    else
      ++failed;
  }
  t->commit();
  if (failed)
    return pathFailure(path, std::to_string(failed) + " entries of " + oper +
                                 " could not be removed (removed " + std::to_string(removed) + ")");
  if (removed == 0)
    print("no entry of operator %s in the lock register (%zu entries of others)\n", oper.c_str(),
          left);
  else
    print("removed %zu entr%s of operator %s from the lock register; %zu entries of others left\n",
          removed, removed == 1 ? "y" : "ies", oper.c_str(), left);
  return kOk;
}

}  // namespace pxdata
