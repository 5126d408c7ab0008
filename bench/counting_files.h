// CountingFileSystem: wraps the file system in use and counts its calls by kind, the
// round trips that a data directory on a file server costs; with a delay set, each call
// that goes to the server also waits that long, so that an operation takes the time it
// would take on a share.
//
// A wait that lasts longer than its delay (the machine's other work took the processor) is
// kept apart: overrunMicroseconds() is what the run lasted beyond the delays asked for.
//
// What a call is on a share: an open, a read, a write, a lock or an unlock, a close, and a
// look at a file's size or existence (stats) each go to the server. A seek only moves the
// handle's position, and a flush hands written data to the system (on Windows nothing at
// all): they are counted apart and not delayed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/files.h"

namespace px::bench {

struct CallCounts {
  long opens = 0, reads = 0, writes = 0, locks = 0, stats = 0, closes = 0;
  long others = 0;   // copy, rename, remove, make directory
  long flushes = 0;  // not a round trip: not in total()
  long total() const { return opens + reads + writes + locks + stats + closes + others; }
  CallCounts& operator-=(const CallCounts& o) {
    opens -= o.opens, reads -= o.reads, writes -= o.writes, locks -= o.locks;
    stats -= o.stats, closes -= o.closes, others -= o.others, flushes -= o.flushes;
    return *this;
  }
};

class CountingFileSystem final : public rt::FileSystem {
 public:
  explicit CountingFileSystem(rt::FileSystem& inner = rt::platformFileSystem()) : inner_(inner) {}
  void install() { rt::setFileSystem(this); }
  ~CountingFileSystem() override { rt::setFileSystem(nullptr); }

  const CallCounts& counts() const { return counts_; }
  void reset() {
    counts_ = {};
    overrun_ = 0;
  }
  // The wait added to every round trip, in microseconds (0: none).
  void setDelayMicroseconds(double us) { delay_ = us; }
  double overrunMicroseconds() const { return overrun_; }
  // Told of every call: its kind ("open", "readAt", ...) and the file's path.
  std::function<void(const char* kind, const std::string& path)> trace;

  std::unique_ptr<rt::File> open(const std::string& path, const rt::OpenOptions& o) override {
    trip(counts_.opens, "open", path);
    auto f = inner_.open(path, o);
    if (!f) return nullptr;
    return std::make_unique<CountingFile>(*this, std::move(f), path);
  }
  bool openable(const std::string& path) override {
    trip(counts_.stats, "openable", path);
    return inner_.openable(path);
  }
  bool exists(const std::string& pattern) override {
    trip(counts_.stats, "exists", pattern);
    return inner_.exists(pattern);
  }
  bool copy(const std::string& from, const std::string& to) override {
    trip(counts_.others, "copy", from);
    return inner_.copy(from, to);
  }
  bool rename(const std::string& from, const std::string& to) override {
    trip(counts_.others, "rename", from);
    return inner_.rename(from, to);
  }
  bool renameReplacesOpenFiles() const override { return inner_.renameReplacesOpenFiles(); }
  bool appendsAreWhole() const override { return inner_.appendsAreWhole(); }
  bool remove(const std::string& path) override {
    trip(counts_.others, "remove", path);
    return inner_.remove(path);
  }
  bool clearReadOnly(const std::string& path) override {
    trip(counts_.others, "clearReadOnly", path);
    return inner_.clearReadOnly(path);
  }
  bool makeDirectory(const std::string& path) override {
    trip(counts_.others, "makeDirectory", path);
    return inner_.makeDirectory(path);
  }
  bool isDirectory(const std::string& path) override {
    trip(counts_.stats, "isDirectory", path);
    return inner_.isDirectory(path);
  }

 private:
  // One round trip: counted, and the delay waited out (a busy wait: a sleep of a fifth of a
  // millisecond would last several times longer).
  void trip(long& counter, const char* kind, const std::string& path) {
    ++counter;
    if (trace) trace(kind, path);
    if (delay_ <= 0) return;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double, std::micro>(delay_);
    auto now = start;
    while ((now = Clock::now()) < until) {
    }
    overrun_ += std::chrono::duration<double, std::micro>(now - until).count();
  }

  class CountingFile final : public rt::File {
   public:
    CountingFile(CountingFileSystem& fs, std::unique_ptr<rt::File> f, std::string path)
        : fs_(fs), f_(std::move(f)), path_(std::move(path)) {}
    ~CountingFile() override { trip(fs_.counts_.closes, "close"); }
    int64_t size() override {
      trip(fs_.counts_.stats, "size");
      return f_->size();
    }
    int64_t seekEnd() override {
      trip(fs_.counts_.stats, "seekEnd");
      return f_->seekEnd();
    }
    bool seek(int64_t o) override { return f_->seek(o); }
    size_t read(void* d, size_t n) override {
      trip(fs_.counts_.reads, "read");
      return f_->read(d, n);
    }
    size_t write(const void* d, size_t n) override {
      trip(fs_.counts_.writes, "write");
      return f_->write(d, n);
    }
    size_t readAt(int64_t o, void* d, size_t n) override {
      trip(fs_.counts_.reads, "readAt");
      return f_->readAt(o, d, n);
    }
    size_t writeAt(int64_t o, const void* d, size_t n) override {
      trip(fs_.counts_.writes, "writeAt");
      return f_->writeAt(o, d, n);
    }
    bool truncate(int64_t s) override {
      trip(fs_.counts_.writes, "truncate");
      return f_->truncate(s);
    }
    bool flush() override {
      ++fs_.counts_.flushes;
      return f_->flush();
    }
    bool lock(uint64_t o, uint64_t l, bool x, bool w) override {
      trip(fs_.counts_.locks, "lock");
      return f_->lock(o, l, x, w);
    }
    bool unlock(uint64_t o, uint64_t l) override {
      trip(fs_.counts_.locks, "unlock");
      return f_->unlock(o, l);
    }
    int linkCount() override {
      trip(fs_.counts_.stats, "linkCount");
      return f_->linkCount();
    }

   private:
    void trip(long& counter, const char* kind) { fs_.trip(counter, kind, path_); }
    CountingFileSystem& fs_;
    std::unique_ptr<rt::File> f_;
    std::string path_;
  };

  rt::FileSystem& inner_;
  CallCounts counts_;
  double delay_ = 0;
  double overrun_ = 0;
};

}  // namespace px::bench
