// libFuzzer target: the table file reader over arbitrary bytes. The input is opened as a
// table (without its structural index), every field of every record is read through the
// Table and as expressions see it, and a record is appended, written and deleted; a
// corrupt input must end in FormatError or a reported error, never a crash or an access
// outside the file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/table/dbf/dbf_table.h"

namespace {

using px::rt::File;

// A file in memory, shared by every open of the one name the file system knows.
class MemFile final : public File {
 public:
  explicit MemFile(std::vector<uint8_t>& data) : data_(data) {}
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
  size_t writeAt(int64_t off, const void* in, size_t n) override {
    if (off < 0 || static_cast<uint64_t>(off) + n > (1u << 24)) return 0;  // 16 MiB at most
    if (static_cast<size_t>(off) + n > data_.size()) data_.resize(static_cast<size_t>(off) + n);
    std::memcpy(data_.data() + off, in, n);
    return n;
  }
  bool truncate(int64_t n) override {
    data_.resize(static_cast<size_t>(n));
    return true;
  }
  bool flush() override { return true; }
  bool lock(uint64_t, uint64_t, bool, bool) override { return true; }
  bool unlock(uint64_t, uint64_t) override { return true; }

 private:
  std::vector<uint8_t>& data_;
};

class MemFileSystem final : public px::rt::FileSystem {
 public:
  std::vector<uint8_t> table;
  std::unique_ptr<File> open(const std::string& path, const px::rt::OpenOptions&) override {
    if (path != "t.dbf") return nullptr;
    return std::make_unique<MemFile>(table);
  }
  bool exists(const std::string& p) override { return p == "t.dbf"; }
  bool copy(const std::string&, const std::string&) override { return false; }
  bool rename(const std::string&, const std::string&) override { return false; }
  bool remove(const std::string&) override { return false; }
  bool makeDirectory(const std::string&) override { return false; }
  bool isDirectory(const std::string&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace px::table::dbf;
  static MemFileSystem fs;
  static bool once = [] {
    px::rt::setFileSystem(&fs);
    px::rt::setErrorHandler([](const px::rt::ErrorInfo&) {});
    return true;
  }();
  (void)once;
  fs.table.assign(data, data + size);
  if (fs.table.size() > 28) fs.table[28] &= 0xFE;  // no structural index to look for
  try {
    auto t = DbfTable::open("t.dbf", false);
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
  } catch (const FormatError&) {
  }
  return 0;
}
