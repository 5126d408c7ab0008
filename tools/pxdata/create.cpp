// pxdata create <dir> [--sample]
#include "platform/table/dbf/datadir.h"
#include "tools/pxdata/pxdata.h"

namespace pxdata {

int runCreate(const Args& a) {
  if (a.empty() || a.size() > 2 || (a.size() == 2 && a[1] != "--sample")) return usage("create");
  px::table::createDataDirectory(a[0], a.size() == 2);
  return kOk;
}

}  // namespace pxdata
