// MemoryFileSystem: the one in-memory file system of the tests and the fuzz targets. Files
// are byte buffers kept by name; every open of a name shares its buffer, as opens of one
// file share its bytes. Byte-range locks always succeed (one process), rename replaces,
// wildcards * and ? are matched in the last component. Writes that would grow a file past
// its limit fail, so that a fuzzed header cannot ask for gigabytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/files.h"

namespace px::testing {

using Bytes = std::vector<uint8_t>;

// A file over a shared buffer, with its own position.
class MemoryFile final : public rt::File {
 public:
  MemoryFile(std::shared_ptr<Bytes> data, bool writable, bool append, size_t limit)
      : data_(std::move(data)), writable_(writable), append_(append), limit_(limit) {}
  // A read-only file over a copy of bytes (what a fuzz target hands to a reader).
  MemoryFile(const uint8_t* bytes, size_t n)
      : MemoryFile(std::make_shared<Bytes>(bytes, bytes + n), false, false, n) {}

  int64_t size() override { return static_cast<int64_t>(data_->size()); }
  int64_t seekEnd() override { return pos_ = size(); }
  bool seek(int64_t offset) override;
  size_t read(void* out, size_t n) override;
  size_t write(const void* in, size_t n) override;
  size_t readAt(int64_t offset, void* out, size_t n) override;
  size_t writeAt(int64_t offset, const void* in, size_t n) override;
  bool truncate(int64_t n) override;
  bool flush() override { return true; }
  bool lock(uint64_t, uint64_t, bool, bool) override { return true; }
  bool unlock(uint64_t, uint64_t) override { return true; }

 private:
  std::shared_ptr<Bytes> data_;
  bool writable_;
  bool append_;
  size_t limit_;
  int64_t pos_ = 0;
};

class MemoryFileSystem final : public rt::FileSystem {
 public:
  // limit: the largest size a file may grow to by writing.
  explicit MemoryFileSystem(size_t limit = size_t{1} << 24) : limit_(limit) {}
  // Installs itself as the file system in use while it lives (optional).
  void install() { installed_ = true, rt::setFileSystem(this); }
  ~MemoryFileSystem() override {
    if (installed_) rt::setFileSystem(nullptr);
  }

  // Puts a file in place (replacing one of that name); its bytes, for a test to read.
  void put(const std::string& path, Bytes bytes);
  std::shared_ptr<Bytes> bytes(const std::string& path) const;
  // Forgets every file and directory.
  void clear() {
    files_.clear();
    directories_.clear();
  }

  std::unique_ptr<rt::File> open(const std::string& path, const rt::OpenOptions& o) override;
  bool exists(const std::string& pattern) override;
  bool copy(const std::string& from, const std::string& to) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool remove(const std::string& path) override;
  bool makeDirectory(const std::string& path) override;
  bool isDirectory(const std::string& path) override;

 private:
  size_t limit_;
  bool installed_ = false;
  std::map<std::string, std::shared_ptr<Bytes>> files_;
  std::set<std::string> directories_;
};

}  // namespace px::testing
