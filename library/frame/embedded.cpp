#include "library/frame/embedded.h"

#include "library/frame/settings.h"
#include "library/logging/logg.h"
#include "library/tables/layouts.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/dbf_table.h"
#include "platform/table/table.h"

namespace px::frame {

void installEmbeddedTables() {
  // What the driver repairs by itself (an update that a workstation left half done) goes to
  // the error log, for support staff.
  table::setRepairNotice([](const std::string& table, const std::string& what) {
    logging::logG("e", "Archivio " + table + " riparato dopo un aggiornamento interrotto: " + what);
  });
  // A class the host does not register opens <cDirDati><class in lower case>.dbf with its
  // structural index; the data directory is read at each open. A missing or damaged
  // table answers a failed table that says why (the path and the driver's reason): the
  // table layer reports it, lookups read it as blank and the lock register refuses.
  table::setDefaultDriver([](std::string_view className,
                             const table::OpenMode& mode) -> table::TablePtr {
    std::string path = settings().cDirDati + rt::lower(className) + ".dbf";
    // A missing table is told by the driver's open (NotFound, "no such file"), which looks
    // for the file only when it cannot open it: one round trip less for every table opened.
    try {
      // A table of ours opens as its layout says (the lock register relies on its order
      // and is kept from growing); the library names the order it needs on the others.
      const tables::TableLayout* layout = tables::findLayout(className);
      table::dbf::OpenOptions options{.readOnly = mode.readOnly};
      if (layout) {
        options.reuseDeleted = layout->reuseDeleted;
        options.defaultOrder = layout->defaultOrder;
      }
      auto t = table::dbf::DbfTable::open(path, options);
      // Another class opens in the order of its structural index's first tag, as a table
      // class of the host opens with its index.
      if (!layout && t->cdx() && !t->cdx()->tags().empty())
        t->setOrder(t->cdx()->tags().front().name);
      return t;
    } catch (const table::dbf::TableError& e) {
      return table::failedTable(std::string(className), e.failure());
    } catch (const std::exception& e) {
      return table::failedTable(std::string(className), {table::FailureKind::Io, rt::lastOsError(),
                                                         path + ": " + e.what()});
    }
  });
}

}  // namespace px::frame
