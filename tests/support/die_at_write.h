// DieAtWrite: the platform's file system, counting every write to the disk (a write, a
// truncation, a copy, a rename, a removal) and ending the process (_exit(3)) just before the
// k-th: what a workstation switched off in the middle of its work leaves behind. k 0 only
// counts. POSIX tests run it in a child process (fork).
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

#include "platform/runtime/files.h"

namespace px::testing {

class DieAtWrite final : public rt::FileSystem {
 public:
  explicit DieAtWrite(long k) : k_(k) { rt::setFileSystem(this); }
  ~DieAtWrite() override { rt::setFileSystem(nullptr); }
  long writes() const { return n_; }

  std::unique_ptr<rt::File> open(const std::string& p, const rt::OpenOptions& o) override {
    auto f = inner_.open(p, o);
    return f ? std::make_unique<F>(*this, std::move(f)) : nullptr;
  }
  bool exists(const std::string& p) override { return inner_.exists(p); }
  bool copy(const std::string& a, const std::string& b) override {
    return write(), inner_.copy(a, b);
  }
  bool rename(const std::string& a, const std::string& b) override {
    return write(), inner_.rename(a, b);
  }
  bool remove(const std::string& p) override { return write(), inner_.remove(p); }
  bool makeDirectory(const std::string& p) override { return inner_.makeDirectory(p); }
  bool isDirectory(const std::string& p) override { return inner_.isDirectory(p); }
  void write() {
    if (++n_ == k_) _exit(3);
  }

 private:
  struct F final : rt::File {
    F(DieAtWrite& o, std::unique_ptr<rt::File> f) : o_(o), f_(std::move(f)) {}
    int64_t size() override { return f_->size(); }
    int64_t seekEnd() override { return f_->seekEnd(); }
    bool seek(int64_t x) override { return f_->seek(x); }
    size_t read(void* d, size_t n) override { return f_->read(d, n); }
    size_t write(const void* d, size_t n) override { return o_.write(), f_->write(d, n); }
    size_t readAt(int64_t x, void* d, size_t n) override { return f_->readAt(x, d, n); }
    size_t writeAt(int64_t x, const void* d, size_t n) override {
      return o_.write(), f_->writeAt(x, d, n);
    }
    bool truncate(int64_t s) override { return o_.write(), f_->truncate(s); }
    bool flush() override { return f_->flush(); }
    bool lock(uint64_t x, uint64_t l, bool e, bool w) override { return f_->lock(x, l, e, w); }
    bool unlock(uint64_t x, uint64_t l) override { return f_->unlock(x, l); }
    DieAtWrite& o_;
    std::unique_ptr<rt::File> f_;
  };
  rt::FileSystem& inner_ = rt::platformFileSystem();
  long k_, n_ = 0;
};

}  // namespace px::testing
