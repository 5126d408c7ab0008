#include "library/frame/embedded.h"

#include "platform/table/table.h"

namespace px::frame {

void installEmbeddedTables() {
  // No embedded driver yet: a class the host does not register reads blank.
  table::setDefaultDriver({});
}

}  // namespace px::frame
