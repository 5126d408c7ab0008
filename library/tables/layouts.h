// The layouts of the data directory's tables (IVA, ANAGRAFI, TSCONTI, ARTICOLI, CONOP,
// LOCK) as data: their fields and widths, their tags with the FOR clauses and the named
// segments their keys are made of, and how each table is kept (whether an append takes a
// deleted record's place, the order it opens with). The driver knows none of them: the
// embedded default reads its policy here, the lock register and the discount lookups build
// their keys from the segments, and the data directory is created from them.
//
// The layouts are constant data built on first use; reading them is safe from any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/dbf/dbf.h"
#include "platform/table/dbf/dbf_table.h"

namespace px::tables {

// A part of a tag's key: the first `width` characters of a field (the whole field when the
// width is the field's own).
struct KeySegment {
  std::string name;  // what the part holds, e.g. "file" for LOCK's LEFT(F,8)
  std::string field;
  size_t width = 0;
};

struct TagLayout {
  std::string name;
  std::vector<KeySegment> segments;  // the key: the segments one after the other
  std::string forExpr;               // "" when every record has a key
  // The key expression as the index stores it, written from the segments: a segment
  // shorter than its field is LEFT(field,width), "LEFT(F,8)+N+U".
  std::string keyExpr;

  size_t keyLength() const;
  // The segment of that name; throws std::out_of_range for a name the tag does not have.
  const KeySegment& segment(std::string_view name) const;
  // The key of the first values.size() segments, each value cut or padded with blanks to
  // its segment's width: a whole key, or a prefix made of whole segments.
  std::string key(std::initializer_list<std::string_view> values) const;
  // The same, but the last value goes in as given (neither cut nor padded): a prefix to
  // seek that ends inside its segment.
  std::string prefix(std::initializer_list<std::string_view> values) const;
};

struct TableLayout {
  std::string name;  // the class name, in capitals; the file is its lower case + .dbf
  std::vector<table::dbf::FieldSpec> fields;
  std::vector<TagLayout> tags{};
  bool reuseDeleted = false;  // an append takes the place of a deleted record
  // The tag active when the table is opened: the first one its index lists (the tag
  // directory is in name order), as a table class of the host opens with its index.
  std::string defaultOrder{};

  // The field of that name; throws std::out_of_range for a name the table does not have.
  const table::dbf::FieldSpec& field(std::string_view name) const;
  size_t width(std::string_view field) const { return this->field(field).length; }
  // The tag of that name (as stored: capitals); throws std::out_of_range.
  const TagLayout& tag(std::string_view name) const;
  // The tags as the driver creates them.
  std::vector<table::dbf::TagDef> tagDefs() const;
};

// The six tables, in the order they are created.
const std::vector<TableLayout>& dataDirectoryLayouts();

// The layout of a class of the data directory, the name in any case; nullptr for a class
// that is not one of ours.
const TableLayout* findLayout(std::string_view className);

// The layout of one of our tables; throws std::out_of_range for another name.
const TableLayout& layoutOf(std::string_view name);

// Creates the table of a layout at path (.dbf, and its .cdx). Refuses to replace an
// existing file. Throws dbf::TableError.
void createTable(const std::string& path, const TableLayout& layout);

}  // namespace px::tables
