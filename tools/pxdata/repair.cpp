// pxdata repair <dir> [table], pxdata repair <file.dbf>
#include "platform/table/dbf/repair.h"

#include <optional>

#include "library/tables/layouts.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

// Repairs one table and says what was done; answers kOk, kFailed or kNotFound.
int repairOne(const std::string& path, const std::string& name) {
  // Checking for the file first gives a missing table missing()'s kNotFound message rather than a
  // repair failure.
  if (!px::rt::fileSystem().exists(path)) return missing(path, "table");
  px::table::dbf::RepairReport r;
  {
    // The bar is made on the first callback, the first moment the total is known; the enclosing
    // block destroys it, ending its line, before the outcome is printed.
    std::optional<Progress> bar;  // the total is known once the count is read
    r = px::table::dbf::repairTable(path, [&](uint64_t done, uint64_t total) {
      if (!bar) bar.emplace("repairing " + name, total);
      bar->step(done);
    });
  }
  if (!r.ok()) {
    std::string why = r.failure.reason;
    const std::string full = path + ": ";
    // pathFailure adds the path itself, so a leading "<path>: " is cut from the reason;
    // "/d/iva.dbf: bad header" becomes "bad header".
    if (why.compare(0, full.size(), full) == 0) why.erase(0, full.size());
    print("%s: NOT REPAIRED\n", name.c_str());
    return pathFailure(path, "not repaired: " + why,
                       r.failure.kind == px::table::FailureKind::NotFound ? kNotFound : kFailed);
  }
  std::string done;
  // A stored count of 120 in a file holding 100 records reads "record count cut from 120 to 100".
  if (r.countFixed)
    done += std::string("; record count ") + (r.countWas > r.records ? "cut" : "raised") +
            " from " + std::to_string(r.countWas) + " to " + std::to_string(r.records) +
            " (the records the file holds)";
  if (!r.undone.empty()) done += "; " + r.undone;
  if (r.blankDeleted)
    done += "; " + std::to_string(r.blankDeleted) +
            (r.blankDeleted == 1 ? " blank entry deleted" : " blank entries deleted");
  std::string keys;
  // Each tag adds " NAME=keys"; with no tags the line says "no index".
  for (const auto& t : r.tags)
    keys += " " + t.name + "=" + std::to_string(t.keys);
  print("%s: %u records checked%s; %s; repaired\n", name.c_str(), r.records, done.c_str(),
        keys.empty() ? "no index" : ("index rebuilt, keys:" + keys).c_str());
  return kOk;
}

}  // namespace

int runRepair(const Args& args) {
  Parsed a;
  if (!parse("repair", args, a)) return kUsage;
  const Args& o = a.operands;
  if (o.empty() || o.size() > 2) return usage("repair");
  // With two operands the table name must fit Windows-1252 and the directory must exist before the
  // repair; the name is shown in capitals.
  if (o.size() == 2) {
    std::string table;
    if (!operand(o[1], "table name", table)) return kUsage;
    if (!needDirectory(o[0])) return kNotFound;
    return repairOne(tablePath(o[0], table), px::rt::upper(table));
  }
  // A single operand ending in a .dbf name that is not a directory is repaired as that file; any
  // other single operand must be a data directory.
  if (namesDbf(o[0]) && !px::rt::fileSystem().isDirectory(o[0]))
    return repairOne(o[0], shown(o[0]));
  if (!needDirectory(o[0])) return kNotFound;
  auto& fs = px::rt::fileSystem();
  bool ok = true;
  int found = 0;
  for (const auto& l : px::tables::dataDirectoryLayouts()) {
    std::string p = tablePath(o[0], l.name);
    if (!fs.exists(p)) {
      print("%s: missing, not repaired\n", shown(p).c_str());
      ok = false;
      continue;
    }
    ++found;
    // repairOne comes before && so that a table is still repaired after an earlier one failed.
    ok = repairOne(p, l.name) == kOk && ok;
  }
  // No layout table in the directory at all is reported as kNotFound.
  if (found == 0)
    return pathFailure(o[0], "no table of the data directory in it (iva.dbf, anagrafi.dbf, ...)",
                       kNotFound);
  if (ok) {
    print("all %d tables repaired\n", found);
    return kOk;
  }
  // A missing table or a failed repair leaves the default status kFailed.
  return pathFailure(o[0], "not every table repaired (see above)");
}

}  // namespace pxdata
