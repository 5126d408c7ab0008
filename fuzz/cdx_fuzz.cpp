// libFuzzer target: the compound index reader over arbitrary bytes. Every tag is walked
// forwards and backwards; a corrupt input must end in TableError, never a crash.
#include <cstdint>
#include <memory>

#include "platform/table/dbf/cdx.h"
#include "tests/support/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace px::table::dbf;
  try {
    Cdx c(std::make_unique<px::testing::MemoryFile>(data, size), false);
    for (size_t t = 0; t < c.tags().size(); ++t) {
      c.setBinary(static_cast<int>(t), (c.tags()[t].keyLen & 1) != 0);
      c.beginRead();
      size_t n = 0;
      c.forEach(static_cast<int>(t), [&](const IndexEntry&) { return ++n < 100000; });
      IndexEntry e;
      if (c.last(static_cast<int>(t), e)) c.before(static_cast<int>(t), e.key, e.rec, e);
      c.end();
    }
  } catch (const TableError&) {
  }
  return 0;
}
