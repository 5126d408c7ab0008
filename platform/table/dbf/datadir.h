// The data directory's tables (IVA, ANAGRAFI, TSCONTI, ARTICOLI, CONOP, LOCK): their fields
// and tags, and their creation, empty or with a few sample rows.
#pragma once

#include <string>
#include <vector>

#include "platform/table/dbf/dbf_table.h"

namespace px::table {

struct TableLayout {
  std::string name;  // the class name, in capitals; the file is its lower case + .dbf
  std::vector<dbf::FieldSpec> fields;
  std::vector<dbf::TagDef> tags;
};

// The six tables, in the order they are created.
const std::vector<TableLayout>& dataDirectoryLayout();

// Creates the six tables (and their .cdx) in dir; with samples, a few rows in each but
// LOCK. Refuses to replace an existing table. Throws dbf::FormatError.
void createDataDirectory(const std::string& dir, bool samples);

}  // namespace px::table
