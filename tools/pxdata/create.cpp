// pxdata create <dir> [--sample]
#include "library/tables/datadir.h"
#include "library/tables/layouts.h"
#include "platform/runtime/files.h"
#include "platform/runtime/system.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {

int runCreate(const Args& args) {
  Parsed a;
  if (!parse("create", args, a)) return kUsage;
  if (a.operands.size() != 1) return usage("create");
  const std::string& dir = a.operands[0];
  auto& fs = px::rt::fileSystem();
  // An existing directory is used as it is; otherwise it is made, and the OS reason is reported if
  // that fails.
  if (!fs.isDirectory(dir)) {
    if (fs.exists(dir)) return pathFailure(dir, "a file, not a directory", kNotFound);
    if (!fs.makeDirectory(dir))
      return pathFailure(
          dir, "the directory cannot be created: " + px::rt::osErrorText(px::rt::lastOsError()));
  }
  // Nothing is written when any table of the layout already exists. The first one found is named
  // and the command fails.
  for (const auto& l : px::tables::dataDirectoryLayouts())
    if (fs.exists(tablePath(dir, l.name)))
      return pathFailure(tablePath(dir, l.name), "exists already (create never replaces a table)");
  try {
    // The --sample flag is passed through. An exception from creating the tables is reported
    // against the directory.
    px::tables::createDataDirectory(dir, a.has("sample"));
  } catch (const std::exception& e) {
    return pathFailure(dir, e.what());
  }
  return kOk;
}

}  // namespace pxdata
