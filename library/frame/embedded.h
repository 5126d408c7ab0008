// The embedded default of the table classes: the classes that the host does not register
// are served over the data directory (cDirDati) by the library's own table driver.
#pragma once

namespace px::frame {

// Makes the embedded driver the default of the table classes (part of the start-up).
void installEmbeddedTables();

}  // namespace px::frame
