// The consistency check of a table and its structural index: what `pxdata check` reports
// and what the tests rely on. Run it while no one writes the table: a change in progress
// (a record written, its keys not yet) would be reported as a fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/table/dbf/dbf_table.h"

namespace px::table::dbf {

struct CheckReport {
  uint32_t records = 0;  // in the header
  uint32_t deleted = 0;
  struct TagCount {
    std::string name;
    size_t keys = 0;
  };
  std::vector<TagCount> tags;
  // Each fault found, in words (at most a few per tag; `more` counts the others).
  std::vector<std::string> faults;
  size_t more = 0;
  bool ok() const { return faults.empty(); }
};

// Checks the record area (count against the file, deletion flags) and every tag: entries
// in strictly ascending (key, record) order, the same forwards and backwards, each one
// naming a record whose key it is (a deleted record keeps its keys, and may have lost them
// to an older writer), and every live record that the tag's FOR clause admits present once. Never
// throws: a damaged index is a fault of the report.
CheckReport checkTable(DbfTable& table);

}  // namespace px::table::dbf
