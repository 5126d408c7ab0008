// Test fixtures of the pricing tables: TSCONTI in memory, with the fields at their widths
// and the orders keyed as in the data directory.
#pragma once

#include <memory>
#include <string>

#include "library/tables/layouts.h"
#include "platform/runtime/numtext.h"
#include "tests/support/memory_table.h"

namespace px::testing {

inline std::string pad(const std::string& s, size_t n) {
  return rt::padRight(s, n);
}

struct DiscountRow {
  std::string tipo, codice, forn, codM, codT, articolo, sconto;
  double nsconto;
};

// TSCONTI in memory: its fields at their widths and its orders keyed by the segments of
// its layout (the memory table applies no FOR clause).
inline std::shared_ptr<MemoryTableData> discountTable() {
  const tables::TableLayout& layout = tables::layoutOf("TSCONTI");
  auto d = std::make_shared<MemoryTableData>();
  d->name = layout.name;
  for (const auto& f : layout.fields)
    d->addField(f.name, f.type == 'C' ? rt::Value::string(std::string(f.length, ' '))
                                      : rt::Value::number(0));
  for (const tables::TagLayout& tag : layout.tags)
    d->addOrder(tag.name, [&tag](const MemoryTableData::Row& r) {
      std::string key;
      for (const tables::KeySegment& s : tag.segments)
        key += r.at(s.field).asString();
      return key;
    });
  return d;
}

inline void addDiscount(MemoryTableData& d, const DiscountRow& r) {
  const tables::TableLayout& l = tables::layoutOf("TSCONTI");
  d.addRow({{"TIPO", rt::Value::string(pad(r.tipo, l.width("TIPO")))},
            {"CODICE", rt::Value::string(pad(r.codice, l.width("CODICE")))},
            {"FORN", rt::Value::string(pad(r.forn, l.width("FORN")))},
            {"COD_M", rt::Value::string(pad(r.codM, l.width("COD_M")))},
            {"COD_T", rt::Value::string(pad(r.codT, l.width("COD_T")))},
            {"ARTICOLO", rt::Value::string(pad(r.articolo, l.width("ARTICOLO")))},
            {"SCONTO", rt::Value::string(pad(r.sconto, l.width("SCONTO")))},
            {"NSCONTO", rt::Value::number(r.nsconto)}});
}

}  // namespace px::testing
