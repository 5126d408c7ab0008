// pxdata check <dir> [table]
#include <cstdio>

#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/check.h"
#include "platform/table/dbf/datadir.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {
namespace {

// inDirectory: one of the tables of a whole directory, whose verdict is always printed.
bool checkOne(const std::string& path, bool inDirectory) {
  auto t = openTable(path, true);
  if (!t) {
    if (inDirectory) std::printf("%s: cannot be opened, NOT SOUND\n", path.c_str());
    return false;
  }
  px::table::dbf::CheckReport r = px::table::dbf::checkTable(*t);
  std::string tags;
  for (auto& tag : r.tags)
    tags += " " + tag.name + "=" + std::to_string(tag.keys);
  std::printf("%s: %u records, %u deleted; keys:%s%s\n", t->text().c_str(), r.records, r.deleted,
              tags.empty() ? " (no index)" : tags.c_str(), r.ok() ? "; sound" : "; NOT SOUND");
  if (t->readOnly() && t->readOnlyReason() != "opened read-only")
    std::printf("  note: keys not recomputed: %s\n", t->readOnlyReason().c_str());
  for (auto& f : r.faults)
    std::printf("  fault: %s\n", f.c_str());
  if (r.more) std::printf("  ... and %zu more faults\n", r.more);
  return r.ok();
}

}  // namespace

int runCheck(const Args& a) {
  if (a.empty() || a.size() > 2) return usage("check");
  if (a.size() == 2 || tablePath(a[0], "") == a[0])
    return checkOne(tablePath(a[0], a.size() == 2 ? a[1] : ""), false) ? kOk : kFailed;
  auto& fs = px::rt::fileSystem();
  if (!fs.isDirectory(a[0])) return failure("no directory " + a[0]);
  bool ok = true;
  int found = 0;
  std::vector<std::string> missing;
  for (const auto& l : px::table::dataDirectoryLayout()) {
    std::string p = tablePath(a[0], l.name);
    if (!fs.exists(p)) {
      missing.push_back(p);
      continue;
    }
    ++found;
    ok = checkOne(p, true) && ok;
  }
  if (found == 0) return failure("no table of the data directory in " + a[0]);
  for (const auto& p : missing) {
    std::printf("%s: missing, NOT SOUND\n", p.c_str());
    ok = false;
  }
  if (ok) {
    std::printf("all %d tables sound\n", found);
    return kOk;
  }
  return failure("faults found in " + a[0] + " (see above)");
}

}  // namespace pxdata
