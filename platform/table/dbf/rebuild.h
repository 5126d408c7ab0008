// A new compound index built in memory from the keys of a table's records: what the
// repair (`pxdata repair`) and the repair of an interrupted update write over the index.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/table/dbf/cdx.h"

namespace px::table::dbf {

// The bytes of a new index with the tags of old, each tag header at the offset it has in
// old (so that programs that have old open follow the new one), holding keys[i] (sorted by
// key, then record) in the tag old.tags()[i]. Throws TableError, naming a tag whose
// header lies elsewhere than this driver puts it.
std::vector<uint8_t> buildIndexImage(Cdx& old, const std::vector<std::vector<IndexEntry>>& keys);

// Sorts a tag's entries by key, then record.
void sortEntries(std::vector<IndexEntry>& entries);

}  // namespace px::table::dbf
