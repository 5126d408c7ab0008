// The creation of a data directory: the tables of the layouts, empty or with a few sample
// rows (Italian, as the operators read them).
#pragma once

#include <string>

namespace px::tables {

// Creates the six tables (and their .cdx) in dir, creating dir when missing; with samples,
// a few rows in each but LOCK. Refuses to replace an existing table. Throws
// dbf::TableError.
void createDataDirectory(const std::string& dir, bool samples);

}  // namespace px::tables
