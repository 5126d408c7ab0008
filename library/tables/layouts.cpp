#include "library/tables/layouts.h"

#include <stdexcept>

#include "platform/runtime/numtext.h"

namespace px::tables {
namespace {

using table::dbf::FieldSpec;

size_t widthIn(const std::vector<FieldSpec>& fields, std::string_view name) {
  for (const FieldSpec& f : fields)
    if (f.name == name) return f.length;
  throw std::out_of_range("no field " + std::string(name));
}

// A tag whose key is whole fields, each a segment named after its field.
TagLayout wholeFields(const std::vector<FieldSpec>& fields, std::string name,
                      std::initializer_list<const char*> keyFields, std::string forExpr = "") {
  TagLayout t{std::move(name), {}, std::move(forExpr), ""};
  for (const char* f : keyFields)
    t.segments.push_back({f, f, widthIn(fields, f)});
  return t;
}

TableLayout iva() {
  TableLayout t{"IVA", {{"COD_IVA", 'C', 3, 0}, {"DESCRIZ", 'C', 40, 0}, {"ALIQUOTA", 'N', 5, 2}}};
  t.tags = {wholeFields(t.fields, "COD_IVA", {"COD_IVA"})};
  t.defaultOrder = "COD_IVA";
  return t;
}

TableLayout anagrafi() {
  TableLayout t{"ANAGRAFI",
                {{"NOME", 'C', 30, 0},
                 {"RAGSOC", 'C', 40, 0},
                 {"COD_IVA", 'C', 3, 0},
                 {"PIVA_N", 'C', 2, 0},
                 {"PIVA", 'C', 16, 0},
                 {"GRUPPO", 'C', 30, 0},
                 {"LISTINO", 'C', 1, 0},
                 {"SCONTO", 'N', 6, 2}}};
  t.tags = {wholeFields(t.fields, "NOME", {"NOME"})};
  t.defaultOrder = "NOME";
  return t;
}

TableLayout tsconti() {
  TableLayout t{"TSCONTI",
                {{"TIPO", 'C', 1, 0},
                 {"CODICE", 'C', 30, 0},
                 {"FORN", 'C', 30, 0},
                 {"COD_M", 'C', 25, 0},
                 {"COD_T", 'C', 25, 0},
                 {"ARTICOLO", 'C', 20, 0},
                 {"SCONTO", 'C', 15, 0},
                 {"NSCONTO", 'N', 6, 2}}};
  // A row names one article or one combination of supplier, category and type: the orders
  // of the combinations hold only the rows of their own segments, so that a seek never
  // takes an article's row, or a row of a narrower combination, for one of the combination
  // sought (a supplier's row for A1 for "every article of the supplier", a supplier +
  // category row for "the category from any supplier").
  t.tags = {wholeFields(t.fields, "ART", {"TIPO", "CODICE", "ARTICOLO"}),
            wholeFields(t.fields, "FART", {"TIPO", "CODICE", "FORN", "ARTICOLO"}),
            wholeFields(t.fields, "FORN", {"TIPO", "CODICE", "FORN", "COD_M", "COD_T"},
                        "ALLTRIM(ARTICOLO)==\"\""),
            wholeFields(t.fields, "CAT", {"TIPO", "CODICE", "COD_M", "COD_T"},
                        "ALLTRIM(ARTICOLO)==\"\" .AND. ALLTRIM(FORN)==\"\""),
            wholeFields(t.fields, "TIPO", {"TIPO", "CODICE", "COD_T", "FORN"},
                        "ALLTRIM(ARTICOLO)==\"\" .AND. ALLTRIM(COD_M)==\"\"")};
  t.defaultOrder = "ART";
  return t;
}

TableLayout articoli() {
  TableLayout t{"ARTICOLI",
                {{"CODICE", 'C', 20, 0},
                 {"DESCRIZ", 'C', 40, 0},
                 {"COD_IVA", 'C', 3, 0},
                 {"ALI_IVA", 'N', 5, 2},
                 {"FORN_PRE", 'C', 30, 0},
                 {"COD_M", 'C', 25, 0},
                 {"COD_T", 'C', 25, 0}}};
  for (int i = 1; i <= 5; ++i)
    t.fields.push_back({"LISTINO" + std::to_string(i), 'N', 12, 4});
  t.fields.push_back({"COSTO_ULT", 'N', 12, 4});
  t.fields.push_back({"VALOR_M", 'N', 12, 4});
  t.tags = {wholeFields(t.fields, "CODICE", {"CODICE"})};
  t.defaultOrder = "CODICE";
  return t;
}

TableLayout conop() {
  TableLayout t{"CONOP", {{"OP", 'C', 20, 0}, {"DATA", 'D', 8, 0}, {"ORA", 'C', 8, 0}}};
  t.tags = {wholeFields(t.fields, "OP", {"OP"})};
  t.defaultOrder = "OP";
  return t;
}

// The lock register: an entry per lock, keyed by the first 8 characters of the table's
// designation, the record (blank for a lock of the whole table) and the operator. Deleted
// entries are reused, so that the register does not grow with every lock.
TableLayout lock() {
  TableLayout t{"LOCK",
                {{"F", 'C', 30, 0},
                 {"N", 'C', 10, 0},
                 {"U", 'C', 20, 0},
                 {"L", 'C', 1, 0},
                 {"DATA", 'D', 8, 0},
                 {"ORA", 'C', 8, 0}}};
  t.tags = {{"LOCK", {{"file", "F", 8}, {"record", "N", 10}, {"operator", "U", 20}}, "", ""}};
  t.reuseDeleted = true;
  t.defaultOrder = "LOCK";
  return t;
}

// The tags' key expressions written from their segments.
TableLayout finished(TableLayout t) {
  for (TagLayout& tag : t.tags) {
    tag.keyExpr.clear();
    for (const KeySegment& s : tag.segments) {
      if (!tag.keyExpr.empty()) tag.keyExpr += '+';
      tag.keyExpr += s.width == t.width(s.field)
                         ? s.field
                         : "LEFT(" + s.field + "," + std::to_string(s.width) + ")";
    }
  }
  return t;
}

std::string keyOf(const TagLayout& tag, std::initializer_list<std::string_view> values,
                  bool openEnd) {
  if (values.size() > tag.segments.size())
    throw std::out_of_range("tag " + tag.name + ": more values than segments");
  std::string key;
  size_t i = 0;
  for (std::string_view v : values) {
    if (openEnd && i + 1 == values.size())
      key += v;
    else
      key += rt::padRight(v, tag.segments[i].width);
    ++i;
  }
  return key;
}

}  // namespace

size_t TagLayout::keyLength() const {
  size_t n = 0;
  for (const KeySegment& s : segments)
    n += s.width;
  return n;
}

const KeySegment& TagLayout::segment(std::string_view segmentName) const {
  for (const KeySegment& s : segments)
    if (s.name == segmentName) return s;
  throw std::out_of_range("tag " + name + ": no segment " + std::string(segmentName));
}

std::string TagLayout::key(std::initializer_list<std::string_view> values) const {
  return keyOf(*this, values, false);
}

std::string TagLayout::prefix(std::initializer_list<std::string_view> values) const {
  return keyOf(*this, values, true);
}

const FieldSpec& TableLayout::field(std::string_view fieldName) const {
  for (const FieldSpec& f : fields)
    if (f.name == fieldName) return f;
  throw std::out_of_range("table " + name + ": no field " + std::string(fieldName));
}

const TagLayout& TableLayout::tag(std::string_view tagName) const {
  for (const TagLayout& t : tags)
    if (t.name == tagName) return t;
  throw std::out_of_range("table " + name + ": no tag " + std::string(tagName));
}

std::vector<table::dbf::TagDef> TableLayout::tagDefs() const {
  std::vector<table::dbf::TagDef> defs;
  for (const TagLayout& t : tags)
    defs.push_back({t.name, t.keyExpr, t.forExpr});
  return defs;
}

const std::vector<TableLayout>& dataDirectoryLayouts() {
  static const std::vector<TableLayout> layouts{finished(iva()),     finished(anagrafi()),
                                                finished(tsconti()), finished(articoli()),
                                                finished(conop()),   finished(lock())};
  return layouts;
}

const TableLayout* findLayout(std::string_view className) {
  const std::string name = rt::upper(className);
  for (const TableLayout& l : dataDirectoryLayouts())
    if (l.name == name) return &l;
  return nullptr;
}

const TableLayout& layoutOf(std::string_view name) {
  if (const TableLayout* l = findLayout(name)) return *l;
  throw std::out_of_range("no table " + std::string(name) + " in the data directory");
}

void createTable(const std::string& path, const TableLayout& layout) {
  table::dbf::createTable(path, layout.fields, layout.tagDefs());
}

}  // namespace px::tables
