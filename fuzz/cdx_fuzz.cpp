// libFuzzer target: the compound index reader over arbitrary bytes. Every tag is walked
// forwards and backwards; a corrupt input must end in FormatError, never a crash.
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/table/dbf/cdx.h"

namespace {

class MemFile final : public px::rt::File {
 public:
  MemFile(const uint8_t* d, size_t n) : data_(d, d + n) {}
  int64_t size() override { return static_cast<int64_t>(data_.size()); }
  int64_t seekEnd() override { return size(); }
  bool seek(int64_t) override { return true; }
  size_t read(void*, size_t) override { return 0; }
  size_t write(const void*, size_t) override { return 0; }
  size_t readAt(int64_t off, void* out, size_t n) override {
    if (off < 0 || static_cast<size_t>(off) >= data_.size()) return 0;
    n = std::min(n, data_.size() - static_cast<size_t>(off));
    std::memcpy(out, data_.data() + off, n);
    return n;
  }
  size_t writeAt(int64_t, const void*, size_t) override { return 0; }
  bool truncate(int64_t) override { return false; }
  bool flush() override { return true; }
  bool lock(uint64_t, uint64_t, bool, bool) override { return true; }
  bool unlock(uint64_t, uint64_t) override { return true; }

 private:
  std::vector<uint8_t> data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace px::table::dbf;
  try {
    Cdx c(std::make_unique<MemFile>(data, size), false);
    for (size_t t = 0; t < c.tags().size(); ++t) {
      c.setBinary(static_cast<int>(t), (c.tags()[t].keyLen & 1) != 0);
      c.beginRead();
      size_t n = 0;
      c.forEach(static_cast<int>(t), [&](const IndexEntry&) { return ++n < 100000; });
      IndexEntry e;
      if (c.last(static_cast<int>(t), e)) c.before(static_cast<int>(t), e.key, e.rec, e);
      c.end();
    }
  } catch (const FormatError&) {
  }
  return 0;
}
