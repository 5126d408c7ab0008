// The repair of a table and its structural index (`pxdata repair`): the record count set to
// what the file holds, the blank entries of the lock register deleted, every tag rebuilt
// from the records. Run while the table is in use elsewhere, it refuses (the locks).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace px::table::dbf {

struct RepairReport {
  uint32_t records = 0;       // records checked (after the count was cut)
  uint32_t countWas = 0;      // the header's count before the repair
  bool countFixed = false;    // the count disagreed with the file, and was set to it
  uint32_t blankDeleted = 0;  // blank live entries of the lock register marked deleted
  std::string undone;         // an interrupted append deleted again ("" when none)
  struct TagKeys {
    std::string name;
    size_t keys = 0;
  };
  std::vector<TagKeys> tags;  // keys written per tag (empty: the table has no index)
  Failure failure;            // why the repair was refused or failed (kind None: done)
  bool ok() const { return !failure; }
};

// Called with the records read so far and their total, while the keys are computed.
using RepairProgress = std::function<void(uint64_t done, uint64_t total)>;

// Repairs the table dbfPath under its whole-table lock, its header lock and its index's
// exclusive lock, taken in that order within the driver's bound: fails as busy when another
// program holds one of them. The index is built in memory, then written over the old one
// in place (marked as a rebuild until it is whole, so that a repair cut short is done again
// by the next opening), and programs that have it open read the new one. Never throws: a
// failure is in the report, with the file and the reason.
RepairReport repairTable(const std::string& dbfPath, const RepairProgress& progress = {});

}  // namespace px::table::dbf
