// Test fixtures of the pricing tables: TSCONTI, ANAGRAFI, IVA and ARTICOLI in memory, with
// the fields at their widths and the orders keyed as in the data directory.
#pragma once

#include <memory>
#include <string>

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

inline std::shared_ptr<MemoryTableData> discountTable() {
  auto d = std::make_shared<MemoryTableData>();
  d->name = "TSCONTI";
  const std::pair<const char*, size_t> fields[] = {{"TIPO", 1},   {"CODICE", 30}, {"FORN", 30},
                                                   {"COD_M", 25}, {"COD_T", 25},  {"ARTICOLO", 20},
                                                   {"SCONTO", 15}};
  for (auto& [name, width] : fields)
    d->addField(name, rt::Value::string(std::string(width, ' ')));
  d->addField("NSCONTO", rt::Value::number(0));
  auto f = [](const MemoryTableData::Row& r, const char* name) { return r.at(name).asString(); };
  d->addOrder("ART",
              [f](const auto& r) { return f(r, "TIPO") + f(r, "CODICE") + f(r, "ARTICOLO"); });
  d->addOrder("FART", [f](const auto& r) {
    return f(r, "TIPO") + f(r, "CODICE") + f(r, "FORN") + f(r, "ARTICOLO");
  });
  d->addOrder("FORN", [f](const auto& r) {
    return f(r, "TIPO") + f(r, "CODICE") + f(r, "FORN") + f(r, "COD_M") + f(r, "COD_T");
  });
  d->addOrder("CAT", [f](const auto& r) {
    return f(r, "TIPO") + f(r, "CODICE") + f(r, "COD_M") + f(r, "COD_T");
  });
  d->addOrder("TIPO", [f](const auto& r) {
    return f(r, "TIPO") + f(r, "CODICE") + f(r, "COD_T") + f(r, "FORN");
  });
  return d;
}

inline void addDiscount(MemoryTableData& d, const DiscountRow& r) {
  d.addRow({{"TIPO", rt::Value::string(pad(r.tipo, 1))},
            {"CODICE", rt::Value::string(pad(r.codice, 30))},
            {"FORN", rt::Value::string(pad(r.forn, 30))},
            {"COD_M", rt::Value::string(pad(r.codM, 25))},
            {"COD_T", rt::Value::string(pad(r.codT, 25))},
            {"ARTICOLO", rt::Value::string(pad(r.articolo, 20))},
            {"SCONTO", rt::Value::string(pad(r.sconto, 15))},
            {"NSCONTO", rt::Value::number(r.nsconto)}});
}

}  // namespace px::testing
