// pxdata check <dir> [table], pxdata check <file.dbf>
#include "platform/table/dbf/check.h"
#include "library/tables/layouts.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

// inDirectory: one of the tables of a whole directory, whose verdict is always printed.
// repair: the arguments of `pxdata repair` for this table, named to the operator when the
// table is not sound. Answers kOk, kFailed (faults, damaged) or kNotFound.
int checkOne(const std::string& path, bool inDirectory, const std::string& repair) {
  // checkOne leaves status as openTable set it: kNotFound when the file is absent, kFailed when it
  // exists but cannot be opened. That status is returned unchanged when no table comes back.
  int status = kOk;
  // The table is opened read-only, so checking it never writes to it.
  auto t = openTable(path, true, status);
  if (!t) {
    // Outside a directory scan, openTable's own message on stderr is the only report of this
    // table.
    if (inDirectory) print("%s: cannot be opened, NOT SOUND\n", shown(path).c_str());
    // Only a table that exists but fails to open is sent to repair; a missing one has nothing to
    // rebuild.
    if (status == kFailed) print("  run pxdata repair %s to rebuild it\n", repair.c_str());
    return status;
  }
  px::table::dbf::CheckReport r = px::table::dbf::checkTable(*t);
  std::string tags;
  for (auto& tag : r.tags)
    tags += " " + tag.name + "=" + std::to_string(tag.keys);
  print("%s: %u records, %u deleted; keys:%s%s\n", t->text().c_str(), r.records, r.deleted,
        tags.empty() ? " (no index)" : tags.c_str(), r.ok() ? "; sound" : "; NOT SOUND");
  // Any read-only reason other than the plain one means the table layer refused to recompute keys,
  // and the operator is told why.
  if (t->readOnly() && t->readOnlyReason() != "opened read-only")
    print("  note: keys not recomputed: %s\n", t->readOnlyReason().c_str());
  for (auto& f : r.faults)
    print("  fault: %s\n", f.c_str());
  if (r.more) print("  ... and %zu more faults\n", r.more);
  if (!r.ok()) print("  run pxdata repair %s to rebuild it\n", repair.c_str());
  // A single named table also ends with a message on stderr, and the answer is pathFailure's
  // status.
  if (!r.ok() && !inDirectory) return pathFailure(path, "faults found (see above)");
  return r.ok() ? kOk : kFailed;
}

}  // namespace

int runCheck(const Args& args) {
  Parsed a;
  if (!parse("check", args, a)) return kUsage;
  const Args& o = a.operands;
  if (o.empty() || o.size() > 2) return usage("check");
  if (o.size() == 2) {
    std::string table;
    if (!operand(o[1], "table name", table)) return kUsage;
    if (!needDirectory(o[0])) return kNotFound;
    // The repair hint names the directory and the table in upper case.
    return checkOne(tablePath(o[0], table), false, shown(o[0]) + " " + px::rt::upper(table));
  }
  // A path ending in .dbf that is not a directory is checked as one file; a directory named that
  // way falls through to the directory scan.
  if (namesDbf(o[0]) && !px::rt::fileSystem().isDirectory(o[0]))
    return checkOne(o[0], false, shown(o[0]));
  if (!needDirectory(o[0])) return kNotFound;
  auto& fs = px::rt::fileSystem();
  bool ok = true;
  int found = 0;
  std::vector<std::string> absent;
  for (const auto& l : px::tables::dataDirectoryLayouts()) {
    std::string p = tablePath(o[0], l.name);
    if (!fs.exists(p)) {
      absent.push_back(p);
      continue;
    }
    ++found;
    // checkOne comes first in the test so every table is still checked and printed after a
    // failure; with ok first, the && would skip the rest.
    ok = checkOne(p, true, shown(o[0]) + " " + l.name) == kOk && ok;
  }
  // With no table found, the absent list is not printed: the path is not a data directory at all.
  if (found == 0)
    return pathFailure(o[0], "no table of the data directory in it (iva.dbf, anagrafi.dbf, ...)",
                       kNotFound);
  for (const auto& p : absent) {
    print("%s: missing, NOT SOUND\n", shown(p).c_str());
    ok = false;
  }
  if (ok) {
    print("all %d tables sound\n", found);
    return kOk;
  }
  return pathFailure(o[0], "faults found (see above)");
}

}  // namespace pxdata
