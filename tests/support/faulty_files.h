// FaultyFileSystem: wraps the file system in use and makes chosen operations fail, for
// tests of what a failure part-way leaves behind. Operations are counted from 1 across
// every file and file-system call; failAt(n) makes the n-th and (when persistent) every
// later one fail. A failing write writes only the first half of its bytes, as a full disk
// or a dropped network path would.
#pragma once

#include <memory>
#include <string>

#include "platform/runtime/files.h"

namespace px::testing {

class FaultyFileSystem final : public rt::FileSystem {
 public:
  explicit FaultyFileSystem(rt::FileSystem& inner = rt::platformFileSystem()) : inner_(inner) {}
  // Installs itself as the file system in use while it lives.
  void install() { rt::setFileSystem(this); }
  ~FaultyFileSystem() override { rt::setFileSystem(nullptr); }

  static constexpr int kFaultOsError = 5;  // EIO / ERROR_ACCESS_DENIED: what a failure reports

  void failAt(long n, bool persistent = true) {
    failAt_ = n;
    persistent_ = persistent;
  }
  long operations() const { return count_; }
  bool failed() const { return failedOnce_; }

  // True when this operation is to fail; counts it.
  bool fail() {
    ++count_;
    bool f = failAt_ > 0 && (count_ == failAt_ || (persistent_ && count_ > failAt_));
    if (f) {
      failedOnce_ = true;
      rt::setNetworkError(true);  // as a dropped network path
      rt::setLastOsError(kFaultOsError);
    }
    return f;
  }

  std::unique_ptr<rt::File> open(const std::string& path, const rt::OpenOptions& o) override {
    if (fail()) return nullptr;
    auto f = inner_.open(path, o);
    if (!f) return nullptr;
    return std::make_unique<FaultyFile>(*this, std::move(f));
  }
  bool exists(const std::string& pattern) override { return !fail() && inner_.exists(pattern); }
  bool copy(const std::string& from, const std::string& to) override {
    return !fail() && inner_.copy(from, to);
  }
  bool rename(const std::string& from, const std::string& to) override {
    return !fail() && inner_.rename(from, to);
  }
  bool renameReplacesOpenFiles() const override { return inner_.renameReplacesOpenFiles(); }
  bool appendsAreWhole() const override { return inner_.appendsAreWhole(); }
  bool remove(const std::string& path) override { return !fail() && inner_.remove(path); }
  bool makeDirectory(const std::string& path) override {
    return !fail() && inner_.makeDirectory(path);
  }
  bool isDirectory(const std::string& path) override { return inner_.isDirectory(path); }

 private:
  class FaultyFile final : public rt::File {
   public:
    FaultyFile(FaultyFileSystem& fs, std::unique_ptr<rt::File> f) : fs_(fs), f_(std::move(f)) {}
    int64_t size() override { return fs_.fail() ? -1 : f_->size(); }
    int64_t seekEnd() override { return fs_.fail() ? -1 : f_->seekEnd(); }
    bool seek(int64_t o) override { return !fs_.fail() && f_->seek(o); }
    size_t read(void* d, size_t n) override { return fs_.fail() ? 0 : f_->read(d, n); }
    size_t write(const void* d, size_t n) override {
      return fs_.fail() ? f_->write(d, n / 2) : f_->write(d, n);
    }
    size_t readAt(int64_t o, void* d, size_t n) override {
      return fs_.fail() ? 0 : f_->readAt(o, d, n);
    }
    size_t writeAt(int64_t o, const void* d, size_t n) override {
      return fs_.fail() ? f_->writeAt(o, d, n / 2) : f_->writeAt(o, d, n);
    }
    bool truncate(int64_t s) override { return !fs_.fail() && f_->truncate(s); }
    bool flush() override { return !fs_.fail() && f_->flush(); }
    bool lock(uint64_t o, uint64_t l, bool x, bool w) override {
      return !fs_.fail() && f_->lock(o, l, x, w);
    }
    bool unlock(uint64_t o, uint64_t l) override { return f_->unlock(o, l); }
    int linkCount() override { return f_->linkCount(); }

   private:
    FaultyFileSystem& fs_;
    std::unique_ptr<rt::File> f_;
  };

  rt::FileSystem& inner_;
  long failAt_ = 0;
  bool persistent_ = true;
  long count_ = 0;
  bool failedOnce_ = false;
};

}  // namespace px::testing
