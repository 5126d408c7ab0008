#include "platform/table/dbf/repair.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/endian.h"
#include "platform/runtime/files.h"
#include "platform/runtime/numtext.h"
#include "platform/table/dbf/dbf_format.h"
#include "platform/table/dbf/dbf_table.h"
#include "platform/table/dbf/rebuild.h"

namespace px::table::dbf {
namespace {

std::string stemOf(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds the table file's locks on a handle of its own, released in the reverse order.
class TableLocks {
 public:
  TableLocks(rt::File& f, bool structural) : f_(f) {
    const LockRange whole = tableWholeLock(structural);
    start_ = whole.start;
    len_ = whole.length;
    header_ = tableHeaderLock(structural);
  }
  ~TableLocks() {
    if (headerHeld_) f_.unlock(header_, 1);
    if (wholeHeld_) f_.unlock(start_, len_);
  }
  void take() {
    wholeHeld_ = lockBounded(f_, start_, len_, true);
    if (!wholeHeld_)
      throw busyError("the table is in use: another program holds a lock of its records");
    headerHeld_ = lockBounded(f_, header_, 1, true);
    if (!headerHeld_)
      throw busyError("the table is in use: another program holds its header (append) lock");
  }

 private:
  rt::File& f_;
  uint64_t start_ = 0, len_ = 0, header_ = 0;
  bool wholeHeld_ = false, headerHeld_ = false;
};

// The table file as the table opened over it sees it, while the repair keeps it: one handle
// only, for the exclusive opening refuses a second one.
class Borrowed final : public rt::File {
 public:
  explicit Borrowed(rt::File& f) : f_(f) {}
  int64_t size() override { return f_.size(); }
  int64_t seekEnd() override { return f_.seekEnd(); }
  bool seek(int64_t offset) override { return f_.seek(offset); }
  size_t read(void* data, size_t n) override { return f_.read(data, n); }
  size_t write(const void* data, size_t n) override { return f_.write(data, n); }
  size_t readAt(int64_t offset, void* data, size_t n) override {
    return f_.readAt(offset, data, n);
  }
  size_t writeAt(int64_t offset, const void* data, size_t n) override {
    return f_.writeAt(offset, data, n);
  }
  bool truncate(int64_t size) override { return f_.truncate(size); }
  bool flush() override { return f_.flush(); }
  bool lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override {
    return f_.lock(offset, length, exclusive, wait);
  }
  bool unlock(uint64_t offset, uint64_t length) override { return f_.unlock(offset, length); }
  int linkCount() override { return f_.linkCount(); }

 private:
  rt::File& f_;
};

// The header's count cut to the whole records the file holds; answers the count in force.
uint32_t fixCount(rt::File& f, RepairReport& r) {
  uint8_t h[kHeaderFixed];
  if (f.readAt(0, h, sizeof h) != sizeof h) throw ioError("table header cannot be read");
  int64_t size = f.size();
  if (size < 0) throw ioError("table size cannot be read");
  const uint32_t count = rt::getLe32(h + kDbfCount);
  const uint16_t hdrLen = rt::getLe16(h + kDbfHeaderLen), recLen = rt::getLe16(h + kDbfRecordLen);
  if (hdrLen < kHeaderFixed + 1 || hdrLen > size || recLen == 0)
    throw TableError("table header damaged (header length " + std::to_string(hdrLen) +
                     ", record length " + std::to_string(recLen) + "): not repaired");
  const uint64_t room = (static_cast<uint64_t>(size) - hdrLen) / recLen;
  r.countWas = count;
  // A count within one record of the file's is sound (an append cut short before its
  // count); otherwise it becomes what the file holds.
  if (count <= room && uint64_t(count) + 1 >= room) return count;
  if (room > 0xFFFFFFFFull) throw TableError("the table file is too large for its records");
  const uint32_t cut = static_cast<uint32_t>(room);
  uint8_t c[4];
  rt::putLe32(c, cut);
  if (f.writeAt(kDbfCount, c, 4) != 4 || !f.flush())
    throw ioError("the record count cannot be written");
  r.countFixed = true;
  return cut;
}

bool blankEntry(const std::vector<uint8_t>& rec, const std::vector<uint8_t>& blank) {
  for (size_t i = 1; i < rec.size(); ++i)
    if (rec[i] != ' ' && (i >= blank.size() || rec[i] != blank[i])) return false;
  return true;
}

void repair(const std::string& path, const RepairProgress& progress, RepairReport& r) {
  auto& fs = rt::fileSystem();
  // Opened for the repair alone: refused while another program has the table open.
  auto df = DbfTable::openTableFile(path);
  if (!df) {
    if (!fs.exists(path)) throw TableError("no such table", FailureKind::NotFound);
    throw ioError("the table cannot be opened for writing");
  }
  uint8_t flags = 0;
  if (df->readAt(kDbfFlags, &flags, 1) != 1) throw ioError("table header cannot be read");
  TableLocks locks(*df, (flags & kFlagStructural) != 0);
  locks.take();
  r.records = fixCount(*df, r);

  auto t = DbfTable::openExclusive(path, std::make_unique<Borrowed>(*df), true);
  Dbf& d = t->dbf();
  const std::vector<uint8_t> blank = d.blankRecord();
  const bool lockRegister = rt::lower(baseName(stemOf(path))) == "lock";
  // The blank live entries of the lock register (an append that a crash cut short, left by
  // an older writer) are deleted.
  auto visit = [&](uint32_t i, std::vector<uint8_t>& rec) {
    if (!lockRegister || rec[0] == '*' || !blankEntry(rec, blank)) return;
    if (!d.markDeleted(i)) {
      const Failure& f = d.lastFailure();
      throw TableError(f.reason, f.kind, f.osCode);
    }
    rec[0] = '*';
    ++r.blankDeleted;
  };
  Cdx* cdx = t->cdx();
  if (!cdx) {
    std::vector<uint8_t> rec;
    for (uint32_t i = 1; i <= r.records; ++i) {
      if (progress && (i % 1024 == 0 || i == r.records)) progress(i, r.records);
      if (!d.readRecord(i, rec)) {
        const Failure& f = d.lastFailure();
        throw TableError(f ? f.reason : "record " + std::to_string(i) + " lies beyond the file",
                         f ? f.kind : FailureKind::Damaged, f.osCode);
      }
      visit(i, rec);
    }
  } else {
    for (size_t i = 0; i < cdx->tags().size(); ++i)
      if (!t->tagEvaluable(static_cast<int>(i)))
        throw TableError("tag " + cdx->tags()[i].name + ": its key cannot be computed (" +
                         t->readOnlyReason() + "): not rebuilt");
    cdx->beginWrite(true);  // the index's exclusive lock, the last of the three
    CdxBracket bracket(*cdx);
    r.undone = t->undoInterrupted();
    std::vector<size_t> keys = t->rebuildIndex(progress, visit);
    bracket.end();
    for (size_t k = 0; k < keys.size(); ++k)
      r.tags.push_back({cdx->tags()[k].name, keys[k]});
  }
  if (r.blankDeleted && !d.flush()) throw ioError("the table cannot be flushed");
}

}  // namespace

RepairReport repairTable(const std::string& dbfPath, const RepairProgress& progress) {
  RepairReport r;
  try {
    repair(dbfPath, progress, r);
  } catch (const TableError& e) {
    r.failure = e.within(dbfPath + ": ").failure();
  } catch (const std::exception& e) {
    r.failure = {FailureKind::Io, 0, dbfPath + ": " + e.what()};
  }
  return r;
}

}  // namespace px::table::dbf
