// libFuzzer target: the table file reader over arbitrary bytes. The input is opened as a
// table (without its structural index), every field of every record is read through the
// Table and as expressions see it, and a record is appended, written and deleted; a
// corrupt input must end in TableError or a reported error, never a crash or an access
// outside the file.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/table/dbf/dbf_table.h"
#include "tests/support/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace px::table::dbf;
  static px::testing::MemoryFileSystem fs;  // files grow to 16 MiB at most
  static bool once = [] {
    fs.install();
    px::rt::setErrorHandler([](const px::rt::ErrorInfo&) {});
    return true;
  }();
  (void)once;
  px::testing::Bytes table(data, data + size);
  if (table.size() > 28) table[28] &= 0xFE;  // no structural index to look for
  fs.clear();                                // nothing an earlier input created stays
  fs.put("t.dbf", std::move(table));
  try {
    auto t = DbfTable::open("t.dbf", {});
    const auto& fields = t->dbf().fields();
    uint32_t n = 0;
    for (t->goTop(); !t->eof() && n < 2000; t->skip(), ++n) {
      for (const Field& f : fields) {
        t->fieldGet(f.name);
        EValue v = fieldValue(f, t->dbf().blankRecord().data());
        (void)v;
      }
    }
    // The key of the first field as an expression, over every record read.
    if (!fields.empty()) {
      try {
        ExprPtr e = compileExpr(fields.front().name, fields);
        std::vector<uint8_t> rec;
        for (uint32_t r = 1; r <= std::min<uint32_t>(t->dbf().recordCount(), 2000); ++r)
          if (t->dbf().readRecord(r, rec)) e->eval(rec.data(), r);
      } catch (const ExprError&) {
      }
    }
    if (t->append()) {
      for (const Field& f : fields)
        t->fieldPut(f.name, fieldToValue(f, t->dbf().blankRecord().data()));
      t->commit();
      t->goTo(1);
      t->deleteRecord();
    }
    t->close();
  } catch (const TableError&) {
  }
  return 0;
}
